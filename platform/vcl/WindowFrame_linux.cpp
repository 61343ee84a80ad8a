#include "WindowFrame.h"

#include <QRect>
#include <QWidget>

bool WindowFrame::isFrame(const QMargins &margins)
{
    return !margins.isNull() && margins.left() >= 0 && margins.top() >= 0 && margins.right() >= 0
        && margins.bottom() >= 0;
}

void WindowFrame::moveOuterCornerTo(const QPoint &corner) const
{
    // Placed by its inside, from the frame as known here: move() would take
    // the frame from what the toolkit noted while the X11 window manager
    // was still framing the window, which can be no frame at all.
    window_->setGeometry(QRect(corner + QPoint(margins_.left(), margins_.top()), window_->size()));
}
