#include "WindowFrame.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace {

bool isFrame(const QMargins &margins)
{
#if defined(Q_OS_WIN)
    // Negative widths are a frame here: those of a window of fixed size,
    // less the resize borders the toolkit takes for unseen.
    return !margins.isNull();
#else
    return !margins.isNull() && margins.left() >= 0 && margins.top() >= 0 && margins.right() >= 0
        && margins.bottom() >= 0;
#endif
}

} // namespace

bool WindowFrame::changed(const QEvent *event)
{
    if (!window_->isVisible())
        return false;
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::UpdateRequest:
    case QEvent::WindowActivate:
        break;
    default:
        return false;
    }
    const QWindow *handle = window_->windowHandle();
    const QMargins now = handle ? handle->frameMargins() : QMargins();
    if (!isFrame(now) || now == margins_)
        return false;
    margins_ = now;
    return true;
}
