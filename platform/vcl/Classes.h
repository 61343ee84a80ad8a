// Component basics: the object type handlers receive and the event type
// that a stored layout binds to a handler by name.
#ifndef VCL_CLASSES_H
#define VCL_CLASSES_H

#include <QMetaObject>
#include <QObject>

using TObject = QObject;

// A bound event: a handler method of some object, called with the sender.
// Handlers are invokable methods taking one TObject* argument.
class TNotifyEvent
{
public:
    TNotifyEvent() = default;
    TNotifyEvent(QObject *target, int methodIndex) : target_(target), methodIndex_(methodIndex) {}

    explicit operator bool() const { return target_ != nullptr && methodIndex_ >= 0; }

    void operator()(TObject *sender) const
    {
        if (!*this)
            return;
        void *args[] = {nullptr, &sender};
        QMetaObject::metacall(target_, QMetaObject::InvokeMetaMethod, methodIndex_, args);
    }

private:
    QObject *target_ = nullptr;
    int methodIndex_ = -1;
};

Q_DECLARE_METATYPE(TNotifyEvent)

#endif
