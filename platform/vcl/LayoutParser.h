// Reads the text of a stored form layout into a tree. The text is UTF-8 and
// holds what the layouts in use need:
//
//   object Form1: TForm1
//     Caption = 'A title'        strings in quotes, '' for a quote
//     Left = 192                 integers
//     Font.Style = []            sets of names, dotted property paths
//     OnCreate = FormCreate      names: values, True/False, handlers
//     object Label1: TLabel
//       ...
//     end
//   end
#ifndef VCL_LAYOUTPARSER_H
#define VCL_LAYOUTPARSER_H

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

struct LayoutValue
{
    enum Kind { Integer, String, Name, Set };
    Kind kind = Integer;
    long long integer = 0;
    QString text;     // String and Name
    QStringList set;  // Set
};

struct LayoutProperty
{
    QString path;
    LayoutValue value;
    int line = 0;
};

struct LayoutObject
{
    QString name;
    QString className;
    int line = 0;
    std::vector<LayoutProperty> properties;
    std::vector<LayoutObject> children;
};

// The root object of a layout, or nothing with a message naming the line.
std::optional<LayoutObject> parseLayout(const QString &text, QString *error);

// What is wrong at a line of a layout, as the parser and the reader say it.
QString layoutLineError(int line, const QString &what);

#endif
