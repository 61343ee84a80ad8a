// A window manager frames a top-level window only once it is mapped, so
// the size of the frame is known only from then on; without a window
// manager there is no frame at all.
#ifndef VCL_WINDOWFRAME_H
#define VCL_WINDOWFRAME_H

#include <QMargins>

class QEvent;
class QWidget;

class WindowFrame
{
public:
    explicit WindowFrame(const QWidget *window) : window_(window) {}

    // The frame's width on each side; none while it is not known.
    QMargins margins() const;

    // True, once, for the first event of the window after its frame became
    // known.
    bool becameKnown(const QEvent *event);

private:
    const QWidget *window_;
    bool known_ = false;
};

#endif
