/*
 * Turns a parsed layout into live objects through Qt's meta-object data alone. applyLayout checks
 * the root's class against the form and writes the root's properties to the form. For each child,
 * it creates the listed class, hands it to the sink, binds it to a same-named form property and
 * writes its properties. toVariant converts each value by the target property's meta type, after
 * any dotted path has been followed through object-valued properties. The first failure stops the
 * work with a message naming the layout line.
 */
#include "LayoutReader.h"

#include "LayoutParser.h"
#include "TLabel.h"
#include "TTimer.h"

#include <QFile>
#include <QMetaProperty>

#include <limits>

namespace {

// The component classes a layout may create.
const QMetaObject *const componentClasses[] = {&TLabel::staticMetaObject, &TTimer::staticMetaObject};

const QMetaObject *findClass(const QString &name)
{
    for (const QMetaObject *meta : componentClasses) {
        // Matching is by exact class name, so only the classes in componentClasses can ever be
        // created.
        if (name == QLatin1String(meta->className()))
            return meta;
    }
    return nullptr;
}

int findHandler(const QObject *form, const QString &name)
{
    const QMetaObject *meta = form->metaObject();
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        // The first method with this name and a single TObject* parameter wins, inherited ones
        // included. Its index in the form's meta-object is passed to TNotifyEvent along with the
        // form.
        if (method.name() == name.toLatin1() && method.parameterCount() == 1
            && method.parameterMetaType(0) == QMetaType::fromType<TObject *>())
            return i;
    }
    return -1;
}

std::optional<QVariant> toVariant(const QMetaProperty &property, const LayoutValue &value, QObject *form)
{
    if (property.isEnumType()) {
        const QMetaEnum enumerator = property.enumerator();
        bool ok = false;
        int number = 0;
        // A flag enum takes a set and ORs each key's value, so [A, B] combines the two and []
        // gives 0. An unknown key stops with ok false. A plain enum takes a single name.
        if (enumerator.isFlag() && value.kind == LayoutValue::Set) {
            ok = true;
            for (const QString &key : value.set) {
                const int flag = enumerator.keyToValue(key.toLatin1(), &ok);
                if (!ok)
                    break;
                number |= flag;
            }
        } else if (!enumerator.isFlag() && value.kind == LayoutValue::Name) {
            number = enumerator.keyToValue(value.text.toLatin1(), &ok);
        }
        // Any other pairing of enum and value kind leaves ok false, so a mismatched value is
        // refused rather than written as 0.
        if (!ok)
            return std::nullopt;
        return QVariant(number);
    }
    const QMetaType type = property.metaType();
    if (type == QMetaType::fromType<int>() && value.kind == LayoutValue::Integer) {
        if (value.integer < std::numeric_limits<int>::min() || value.integer > std::numeric_limits<int>::max())
            return std::nullopt; // would be cut to another number
        return QVariant(int(value.integer));
    }
    if (type == QMetaType::fromType<bool>() && value.kind == LayoutValue::Name) {
        // Only the exact spellings True and False are accepted.
        if (value.text == u"True")
            return QVariant(true);
        if (value.text == u"False")
            return QVariant(false);
        return std::nullopt;
    }
    if (type == QMetaType::fromType<QString>() && value.kind == LayoutValue::String)
        return QVariant(value.text);
    // The handler name is looked up on the form, not on the component that owns the event.
    if (type == QMetaType::fromType<TNotifyEvent>() && value.kind == LayoutValue::Name) {
        const int handler = findHandler(form, value.text);
        if (handler < 0)
            return std::nullopt;
        return QVariant::fromValue(TNotifyEvent(form, handler));
    }
    return std::nullopt;
}

bool applyProperty(QObject *target, const LayoutProperty &property, QObject *form, QString *error)
{
    // A dotted path reaches into an object-valued property, as in Font.Name.
    const QStringList path = property.path.split(u'.');
    // Every segment but the last is read as a QObject* property. For Font.Name, the target becomes
    // the Font object and Name is written on it; a null or non-object value fails.
    for (qsizetype i = 0; i + 1 < path.size(); ++i) {
        QObject *inner = target->property(path[i].toLatin1()).value<QObject *>();
        if (!inner) {
            *error = layoutLineError(property.line, QStringLiteral("no object property %1").arg(path[i]));
            return false;
        }
        target = inner;
    }
    const QMetaObject *meta = target->metaObject();
    const int index = meta->indexOfProperty(path.last().toLatin1());
    if (index < 0 || !meta->property(index).isWritable()) {
        *error = layoutLineError(property.line, QStringLiteral("no property %1").arg(property.path));
        return false;
    }
    const QMetaProperty metaProperty = meta->property(index);
    const auto variant = toVariant(metaProperty, property.value, form);
    if (!variant || !metaProperty.write(target, *variant)) {
        *error = layoutLineError(property.line, QStringLiteral("bad value for %1").arg(property.path));
        return false;
    }
    return true;
}

bool applyProperties(QObject *target, const LayoutObject &object, QObject *form, QString *error)
{
    for (const LayoutProperty &property : object.properties) {
        if (!applyProperty(target, property, form, error))
            return false;
    }
    return true;
}

bool bindField(QObject *form, const QString &name, QObject *component, int line, QString *error)
{
    const int index = form->metaObject()->indexOfProperty(name.toLatin1());
    if (index < 0)
        return true; // a component without a field is still owned by the form
    // The field's type decides the fit: the component is converted to it before writing, and a
    // failed conversion or write is reported as a mismatch.
    QVariant value = QVariant::fromValue(component);
    const QMetaProperty field = form->metaObject()->property(index);
    if (!value.convert(field.metaType()) || !field.write(form, value)) {
        *error = layoutLineError(
            line, QStringLiteral("field %1 does not fit a %2").arg(name, component->metaObject()->className()));
        return false;
    }
    return true;
}

bool createChild(QObject *form, const LayoutObject &object, const ComponentSink &insert, QString *error)
{
    if (!object.children.empty()) {
        *error = layoutLineError(object.line, QStringLiteral("%1 cannot hold components").arg(object.name));
        return false;
    }
    const QMetaObject *meta = findClass(object.className);
    if (!meta) {
        *error = layoutLineError(object.line, QStringLiteral("unknown class %1").arg(object.className));
        return false;
    }
    QObject *component = meta->newInstance();
    component->setObjectName(object.name);
    // insert runs before binding and properties, so the form already owns the component when a
    // later step fails.
    insert(component);
    return bindField(form, object.name, component, object.line, error) && applyProperties(component, object, form, error);
}

} // namespace

bool applyLayout(QObject *form, const LayoutObject &layout, const ComponentSink &insert, QString *error)
{
    // Class names must match exactly, so a layout applies only to the class it was stored for, not
    // to a subclass.
    if (layout.className != QLatin1String(form->metaObject()->className())) {
        *error = layoutLineError(
            layout.line, QStringLiteral("layout of %1, not of %2").arg(layout.className, form->metaObject()->className()));
        return false;
    }
    form->setObjectName(layout.name);
    if (!applyProperties(form, layout, form, error))
        return false;
    // Children are created in layout order; a failure leaves the earlier ones created and
    // inserted.
    for (const LayoutObject &child : layout.children) {
        if (!createChild(form, child, insert, error))
            return false;
    }
    return true;
}

std::optional<LayoutObject> readClassLayout(const QMetaObject &meta, QString *error)
{
    // error must not be null here: it is written directly, unlike in parseLayout.
    const int info = meta.indexOfClassInfo("Layout");
    if (info < 0) {
        *error = QStringLiteral("%1 names no layout").arg(meta.className());
        return std::nullopt;
    }
    // The class info value is taken as a UTF-8 file name, such as a Qt resource path.
    QFile file(QString::fromUtf8(meta.classInfo(info).value()));
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1").arg(file.fileName());
        return std::nullopt;
    }
    return parseLayout(QString::fromUtf8(file.readAll()), error);
}
