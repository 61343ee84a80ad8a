// A window manager frames a top-level window only once it is mapped, so
// the size of the frame is known only from then on; without a window
// manager there is no frame at all.
#ifndef VCL_WINDOWFRAME_H
#define VCL_WINDOWFRAME_H

#include <QMargins>

class QEvent;
class QPoint;
class QWidget;

class WindowFrame
{
public:
    explicit WindowFrame(QWidget *window) : window_(window) {}

    // The frame's width on each side, as last known; none until then.
    QMargins margins() const { return margins_; }

    // True for the first event of the window after which its frame is
    // known, and again whenever the frame is then known to be of other
    // widths. While an X11 window manager is still taking the window in,
    // the platform can report widths that are no frame at all (negative
    // ones, seen on a loaded machine): those are passed over.
    bool changed(const QEvent *event);

    // Moves the window so that its frame's top-left corner stands at
    // corner, by the frame as last known.
    void moveOuterCornerTo(const QPoint &corner) const;

private:
    // Whether widths the platform reports are a frame; each system's own
    // (WindowFrame_linux.cpp, WindowFrame_windows.cpp), as is the move.
    static bool isFrame(const QMargins &margins);

    QWidget *const window_;
    QMargins margins_;
};

#endif
