// The window system the toolkit starts on, where a desktop offers more
// than one.
#ifndef VCL_TOOLKITPLATFORM_H
#define VCL_TOOLKITPLATFORM_H

#include <string>

// The toolkit's platforms to try in turn, as its -platform option takes
// them ("xcb;wayland"), or empty to leave the choice to the toolkit.
std::string toolkitPlatform();

#endif
