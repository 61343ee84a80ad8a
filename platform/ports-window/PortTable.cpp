/*
 * Holds the listing's rows as a flat Qt table model and takes in each new listing by key. Rows
 * whose key is gone are removed one at a time. If the remaining rows keep their order, new rows
 * are inserted at their places and changed rows are signalled as changed; otherwise the whole
 * model is reset. Source, state and product are shown through ListingWords, and the other fields
 * as the listing gives them.
 */
#include "PortTable.h"

#include "ListingWords.h"

#include <QSet>
#include <QStringList>

#include <algorithm>

namespace {

// Compared field by field, so that a row that keeps its key but has any of these fields new gets
// dataChanged.
bool sameRow(const PortRow &a, const PortRow &b)
{
    return a.kind == b.kind && a.port == b.port && a.portName == b.portName && a.source == b.source
        && a.name == b.name && a.location == b.location && a.shownDevice == b.shownDevice && a.state == b.state
        && a.fix == b.fix && a.fixNeedsNewLogin == b.fixNeedsNewLogin && a.usbId == b.usbId
        && a.manufacturer == b.manufacturer && a.description == b.description && a.serialNumber == b.serialNumber && a.byId == b.byId;
}

QStringList keys(const QList<PortRow> &rows)
{
    QStringList found;
    for (const PortRow &row : rows)
        found.append(PortTable::key(row));
    return found;
}

} // namespace

PortTable::PortTable(QObject *parent) : QAbstractTableModel(parent) {}

int PortTable::rowCount(const QModelIndex &parent) const
{
    // A valid parent gets no rows, so the model stays flat with no children.
    return parent.isValid() ? 0 : int(rows_.size());
}

int PortTable::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString PortTable::text(const PortRow &row, int column)
{
    // ColumnCount, or any number past it, gives an empty text.
    switch (Column(column)) {
    case Port:
        return row.portName;
    case Source:
        return ListingWords::source(row.source);
    case Device:
        return row.shownDevice;
    case State:
        return ListingWords::state(row.state);
    case Fix:
        return row.fix;
    case Manufacturer:
        return row.manufacturer;
    case Description:
        return ListingWords::description(row.description);
    case SerialNumber:
        return row.serialNumber;
    case ById:
        return row.byId;
    case UsbId:
        return row.usbId;
    case ColumnCount:
        break;
    }
    return {};
}

QVariant PortTable::data(const QModelIndex &index, int role) const
{
    // An index past the rows gives nothing rather than reading out of range.
    if (!index.isValid() || index.row() >= rows_.size())
        return {};
    // The tooltip is the same text, so a cell cut off by its column can still be read whole.
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return text(rows_.at(index.row()), index.column());
    return {};
}

QVariant PortTable::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and other roles are left to the base class.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (Column(section)) {
    case Port:
        return tr("Port");
    case Source:
        return tr("Named in");
    case Device:
        return tr("Device");
    case State:
        return tr("State");
    case Fix:
        return tr("Fix");
    case Manufacturer:
        return tr("Maker");
    case Description:
        return tr("Product");
    case SerialNumber:
        return tr("Serial number");
    case ById:
        return tr("By-id name");
    case UsbId:
        return tr("USB ID");
    case ColumnCount:
        break;
    }
    return {};
}

QString PortTable::key(const PortRow &row)
{
    // An unnamed row has no port name, so it is keyed by its location with "device " before it.
    // Two unnamed devices then differ by location.
    return row.kind == PortRow::Kind::Unnamed ? QStringLiteral("device ") + row.location : row.portName;
}

QString PortTable::summary(const PortRow &row)
{
    QStringList about;
    for (const QString &part : {row.manufacturer, ListingWords::description(row.description)}) {
        if (!part.isEmpty())
            about.append(part);
    }
    // COM3 with /dev/ttyUSB0, maker FTDI and product FT232R USB UART gives "COM3 /dev/ttyUSB0
    // (FTDI FT232R USB UART)". The trim drops the space left when shownDevice is empty.
    QString text = row.portName.isEmpty() ? row.shownDevice : row.portName + QLatin1Char(' ') + row.shownDevice;
    if (!about.isEmpty())
        text += QStringLiteral(" (%1)").arg(about.join(QLatin1Char(' ')));
    return text.trimmed();
}

PortTable::Changes PortTable::update(const QList<PortRow> &rows)
{
    Changes changes;
    const QStringList wanted = keys(rows);
    const QSet<QString> staying(wanted.begin(), wanted.end());
    // Walked from the end, so taking a row out leaves the indices of the rows before it valid.
    // Prepending keeps gone in the old order.
    for (qsizetype i = rows_.size() - 1; i >= 0; --i) {
        if (staying.contains(key(rows_.at(i))))
            continue;
        beginRemoveRows({}, int(i), int(i));
        changes.gone.prepend(rows_.takeAt(i));
        endRemoveRows();
    }
    // What stays keeps its order in any listing made the same way; should
    // it not, the table is taken anew.
    const QStringList kept = keys(rows_);
    const QSet<QString> old(kept.begin(), kept.end());
    QStringList keptInNewOrder;
    std::copy_if(wanted.begin(), wanted.end(), std::back_inserter(keptInNewOrder),
                 [&](const QString &each) { return old.contains(each); });
    // Take old [A B C] and new [C A D]. Removing B leaves [A C], but the new order keeps [C A], so
    // the model is reset and D is reported as appeared.
    if (kept != keptInNewOrder) {
        beginResetModel();
        for (const PortRow &row : rows) {
            if (!old.contains(key(row)))
                changes.appeared.append(row);
        }
        rows_ = rows;
        endResetModel();
        return changes;
    }
    // rows_ is now the new listing with the new rows left out. Take rows_ [A C] and new [A B C]:
    // at 0, A matches; at 1, C is not B, so B is inserted; at 2, C matches.
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (i < rows_.size() && key(rows_.at(i)) == wanted.at(i)) {
            if (!sameRow(rows_.at(i), rows.at(i))) {
                rows_[i] = rows.at(i);
                emit dataChanged(index(int(i), 0), index(int(i), ColumnCount - 1));
            }
            continue;
        }
        beginInsertRows({}, int(i), int(i));
        rows_.insert(i, rows.at(i));
        endInsertRows();
        changes.appeared.append(rows.at(i));
    }
    return changes;
}
