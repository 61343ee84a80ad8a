#include "WindowFrame.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

QMargins WindowFrame::margins() const
{
    const QWindow *handle = window_->windowHandle();
    return handle ? handle->frameMargins() : QMargins();
}

bool WindowFrame::becameKnown(const QEvent *event)
{
    if (known_ || !window_->isVisible())
        return false;
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::UpdateRequest:
    case QEvent::WindowActivate:
        known_ = !margins().isNull();
        return known_;
    default:
        return false;
    }
}
