// Rows of text cells printed in columns, each as wide as its widest cell,
// two blanks apart; an empty cell shows as "-".
#ifndef COMTESTPORTS_TEXTTABLE_H
#define COMTESTPORTS_TEXTTABLE_H

#include <QList>
#include <QString>
#include <QStringList>

class TextTable
{
public:
    explicit TextTable(QStringList header);

    void addRow(QStringList cells);
    // The header and the rows, a line each.
    QString text() const;

private:
    QList<QStringList> rows_;
};

#endif
