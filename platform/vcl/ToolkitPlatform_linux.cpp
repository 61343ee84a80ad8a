#include "ToolkitPlatform.h"

#include <QByteArray>
#include <QtGlobal>

// A Wayland client cannot place its own window: the compositor opens it
// where it likes, and some compositors (GNOME's) draw no frame around it,
// so that the toolkit draws one of its own. Through XWayland, the X server
// of a Wayland desktop, the window opens where its layout puts it, in the
// desktop's own frame. So where the desktop runs XWayland (DISPLAY names
// it), the toolkit starts on X11, and on Wayland only if XWayland does not
// answer. Without XWayland, and on X11 desktops, the toolkit's own choice
// stands, as does a platform the user names (QT_QPA_PLATFORM).
std::string toolkitPlatform()
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return {};
    const bool waylandSession = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
                                || qgetenv("XDG_SESSION_TYPE") == "wayland";
    if (!waylandSession || qEnvironmentVariableIsEmpty("DISPLAY"))
        return {};
    return "xcb;wayland";
}
