#include "ToolkitPlatform.h"

// Windows has the one window system.
std::string toolkitPlatform()
{
    return {};
}
