// The window system the application starts on: X11 through XWayland where a
// Wayland desktop runs it, the toolkit's own choice everywhere else, and
// always the user's own platform where one is named.
#include "EnvironmentVariable.h"
#include "ToolkitPlatform.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const char *const unset = nullptr;
const std::string toolkitsOwn;

std::string shown(const char *value)
{
    return value ? std::string("\"") + value + "\"" : "(unset)";
}

} // namespace

TEST(ToolkitPlatform, X11ThroughXWaylandOnAWaylandDesktopAndTheUsersOwnAlways)
{
    struct Case
    {
        const char *userPlatform;   // QT_QPA_PLATFORM
        const char *sessionType;    // XDG_SESSION_TYPE
        const char *waylandDisplay; // WAYLAND_DISPLAY
        const char *x11Display;     // DISPLAY
        std::string platform;
    };
    const Case cases[] = {
        // A Wayland desktop with XWayland, however it says it is one.
        {unset, "wayland", "wayland-0", ":0", "xcb;wayland"},
        {unset, unset, "wayland-0", ":0", "xcb;wayland"},
        {unset, "wayland", unset, ":0", "xcb;wayland"},
        {"", "wayland", "wayland-0", ":0", "xcb;wayland"},
        // Wayland alone: nothing else to start on.
        {unset, "wayland", "wayland-0", unset, toolkitsOwn},
        {unset, "wayland", "wayland-0", "", toolkitsOwn},
        // An X11 desktop, or no desktop at all.
        {unset, "x11", unset, ":0", toolkitsOwn},
        {unset, unset, unset, ":0", toolkitsOwn},
        {unset, "tty", unset, unset, toolkitsOwn},
        {unset, unset, unset, unset, toolkitsOwn},
        // The user's own platform, whatever the desktop.
        {"wayland", "wayland", "wayland-0", ":0", toolkitsOwn},
        {"xcb", "wayland", "wayland-0", unset, toolkitsOwn},
        {"offscreen", unset, unset, ":0", toolkitsOwn},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("QT_QPA_PLATFORM=" + shown(c.userPlatform) + " XDG_SESSION_TYPE=" + shown(c.sessionType)
                     + " WAYLAND_DISPLAY=" + shown(c.waylandDisplay) + " DISPLAY=" + shown(c.x11Display));
        EnvironmentVariable userPlatform("QT_QPA_PLATFORM", c.userPlatform);
        EnvironmentVariable sessionType("XDG_SESSION_TYPE", c.sessionType);
        EnvironmentVariable waylandDisplay("WAYLAND_DISPLAY", c.waylandDisplay);
        EnvironmentVariable x11Display("DISPLAY", c.x11Display);
        EXPECT_EQ(toolkitPlatform(), c.platform);
    }
}
