/*
 * Tracks a top-level window's platform frame widths, keeping the last accepted ones so that
 * changed() reports each new frame once.
 */
#include "WindowFrame.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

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
    // A window without a native handle gives null margins, which isFrame rejects on every system.
    const QMargins now = handle ? handle->frameMargins() : QMargins();
    if (!isFrame(now) || now == margins_)
        return false;
    margins_ = now;
    return true;
}
