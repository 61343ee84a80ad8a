/*
 * Holds the header as the first row and each added row after it; text() sizes each column to its
 * widest cell over all rows and pads every cell by two blanks.
 */
#include "TextTable.h"

TextTable::TextTable(QStringList header)
{
    rows_.append(std::move(header));
}

void TextTable::addRow(QStringList cells)
{
    for (QString &cell : cells) {
        if (cell.isEmpty())
            cell = QStringLiteral("-");
    }
    rows_.append(std::move(cells));
}

QString TextTable::text() const
{
    QList<qsizetype> widths;
    for (const QStringList &row : rows_) {
        for (qsizetype column = 0; column < row.size(); ++column) {
            if (widths.size() <= column)
                widths.append(0);
            widths[column] = std::max(widths[column], row[column].size());
        }
    }
    QString text;
    for (const QStringList &row : rows_) {
        QString line;
        for (qsizetype column = 0; column < row.size(); ++column)
            line += row[column].leftJustified(widths[column] + 2);
        // trimmed() drops the last cell's padding, so no line ends in blanks.
        text += line.trimmed() + QLatin1Char('\n');
    }
    return text;
}
