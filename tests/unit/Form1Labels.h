// The labels of the main window as the tests' table of the lines and the
// stored layout have them.
#ifndef TESTS_FORM1LABELS_H
#define TESTS_FORM1LABELS_H

#include "ModemLines.h"
#include "Unit1.h"

#include <vector>

// The label of the form by its name, as the layout bound it to a field.
inline TLabel *labelNamed(const TForm1 *form, const char *name)
{
    return form->property(name).value<TLabel *>();
}

// The value labels, in the order of the lines.
inline std::vector<TLabel *> valueLabelsOf(const TForm1 *form)
{
    std::vector<TLabel *> labels;
    for (const modemlines::Line &line : modemlines::lines)
        labels.push_back(labelNamed(form, line.valueLabel.name));
    return labels;
}

// A label as the stored layout puts it, with the caption it starts with.
struct LaidOutLabel
{
    const modemlines::Label &label;
    const char *caption;
};

// Each line's name label with its caption, then each value label at "0".
inline std::vector<LaidOutLabel> laidOutLabels()
{
    std::vector<LaidOutLabel> labels;
    for (const modemlines::Line &line : modemlines::lines)
        labels.push_back({line.nameLabel, line.caption});
    for (const modemlines::Line &line : modemlines::lines)
        labels.push_back({line.valueLabel, "0"});
    return labels;
}

#endif
