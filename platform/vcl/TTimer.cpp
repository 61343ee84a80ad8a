/*
 * Enabled and Interval rebuild the timer only when their value changes, while a new handler always
 * rebuilds it. updateTimer stops the timer and restarts it only while enabled, with a positive
 * interval and a bound handler.
 */
#include "TTimer.h"

#include <QTimerEvent>

TTimer::TTimer() = default;

void TTimer::SetEnabled(bool enabled)
{
    if (enabled_ == enabled)
        return;
    enabled_ = enabled;
    updateTimer();
}

void TTimer::SetInterval(int interval)
{
    if (interval_ == interval)
        return;
    interval_ = interval;
    updateTimer();
}

void TTimer::SetOnTimer(const TNotifyEvent &handler)
{
    onTimer_ = handler;
    updateTimer();
}

void TTimer::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == timer_.timerId())
        onTimer_(this);
    else
        QObject::timerEvent(event);
}

void TTimer::updateTimer()
{
    timer_.stop();
    // Restarting also restarts the count: a handler set while running puts the next tick a full
    // interval away.
    if (enabled_ && interval_ > 0 && onTimer_)
        timer_.start(interval_, Qt::PreciseTimer, this);
}
