// Creates a form's components from its stored layout and applies the
// layout's properties by name, through the meta-object system alone: the
// reader knows the component classes, not the form.
#ifndef VCL_LAYOUTREADER_H
#define VCL_LAYOUTREADER_H

#include "LayoutParser.h"

#include <QString>

#include <functional>
#include <optional>

struct QMetaObject;
class QObject;

// Where a created component goes: the form takes ownership of it.
using ComponentSink = std::function<void(QObject *component)>;

// The layout a form class names with Q_CLASSINFO("Layout", "<resource
// path>"); nothing, with a message, when it names none or it cannot be read.
std::optional<LayoutObject> readClassLayout(const QMetaObject &meta, QString *error);

// Applies a parsed layout to a form: the root object's properties to the
// form, each child object created, handed to insert, bound to the form's
// field of the same name and given its properties. Handlers named by
// events are the form's invokable methods taking one TObject*. False, with
// a message naming the line, when the layout does not fit the form.
bool applyLayout(QObject *form, const LayoutObject &layout, const ComponentSink &insert, QString *error);

#endif
