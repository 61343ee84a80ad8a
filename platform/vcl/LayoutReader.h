// Creates a form's components from its stored layout and applies the
// layout's properties by name. A form class names its layout with
// Q_CLASSINFO("Layout", "<resource path>").
#ifndef VCL_LAYOUTREADER_H
#define VCL_LAYOUTREADER_H

#include <QString>

class TForm;
struct LayoutObject;

// Reads the layout the form's class names. False, with a message, when the
// layout is missing or does not fit the form.
bool readFormLayout(TForm *form, QString *error);

// Applies a parsed layout to a form: the root object's properties to the
// form, each child object created, inserted into the form, bound to the
// form's field of the same name and given its properties. Handlers named
// by events are the form's invokable methods taking one TObject*.
bool applyLayout(TForm *form, const LayoutObject &layout, QString *error);

#endif
