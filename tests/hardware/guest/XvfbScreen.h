// The screen of an Xvfb started with -fbdir: the server keeps it in a file
// in X window dump (XWD) format, mapped here so that every look sees what
// the screen shows at that moment.
#ifndef HARDWARE_XVFBSCREEN_H
#define HARDWARE_XVFBSCREEN_H

#include <cstddef>
#include <optional>
#include <string>

class XvfbScreen
{
public:
    XvfbScreen() = default;
    ~XvfbScreen();
    XvfbScreen(const XvfbScreen &) = delete;
    XvfbScreen &operator=(const XvfbScreen &) = delete;

    // Maps the file of screen 0 under directory; false until it is there
    // and readable.
    bool map(const std::string &directory);

    // The raw pixels of a rectangle, for comparison with another.
    std::string crop(int x, int y, int width, int height) const;

    struct Point
    {
        int x;
        int y;
    };
    // The first pixel, in reading order, that is not black (the root
    // window of "Xvfb -br" is).
    std::optional<Point> firstLitPixel() const;

private:
    const unsigned char *pixel(int x, int y) const;

    void *mapping_ = nullptr;
    std::size_t length_ = 0;
    const unsigned char *pixels_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    int bytesPerPixel_ = 0;
    int bytesPerLine_ = 0;
};

#endif
