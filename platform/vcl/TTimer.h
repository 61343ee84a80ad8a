// A periodic timer: runs while it is enabled, has a non-zero interval and a
// bound OnTimer handler. Its ticks are events of whichever event loop runs.
#ifndef VCL_TTIMER_H
#define VCL_TTIMER_H

#include "Classes.h"

#include <QBasicTimer>
#include <QObject>

class TTimer : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_PROPERTY(int Interval READ Interval WRITE SetInterval)
    Q_PROPERTY(TNotifyEvent OnTimer READ OnTimer WRITE SetOnTimer)

public:
    Q_INVOKABLE TTimer();

    bool Enabled() const { return enabled_; }
    int Interval() const { return interval_; }
    TNotifyEvent OnTimer() const { return onTimer_; }

    void SetEnabled(bool enabled);
    void SetInterval(int interval);
    void SetOnTimer(const TNotifyEvent &handler);

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    void updateTimer();

    QBasicTimer timer_;
    bool enabled_ = true;
    int interval_ = 1000;
    TNotifyEvent onTimer_;
};

#endif
