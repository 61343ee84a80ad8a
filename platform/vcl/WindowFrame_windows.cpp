#include "WindowFrame.h"

#include <QWidget>

bool WindowFrame::isFrame(const QMargins &margins)
{
    // Negative widths are a frame here: those of a window of fixed size,
    // less the resize borders the toolkit takes for unseen.
    return !margins.isNull();
}

void WindowFrame::moveOuterCornerTo(const QPoint &corner) const
{
    window_->move(corner); // the system places a window by its frame
}
