// The rows of the ports' listing as a table for a view: one row a COM port
// or unnamed serial device, one column a field. A new listing is taken in
// row by row, so that a row that stays keeps its place, its selection and
// the view's focus, and a row that comes or goes is inserted or removed as
// such (which a screen reader hears of); what came and went is given back.
#ifndef PORTSWINDOW_PORTTABLE_H
#define PORTSWINDOW_PORTTABLE_H

#include "PortListing.h"

#include <QAbstractTableModel>
#include <QList>
#include <QString>

class PortTable : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { Port, Source, Device, State, Fix, Manufacturer, Description, SerialNumber, ById, UsbId, ColumnCount };

    struct Changes
    {
        QList<PortRow> appeared;
        QList<PortRow> gone;
    };

    explicit PortTable(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    Changes update(const QList<PortRow> &rows);

    const QList<PortRow> &rows() const { return rows_; }
    // The text of a cell as shown, in the user's language where the
    // listing's words have a translation.
    static QString text(const PortRow &row, int column);
    // What stays the same of a row while it is listed: its COM port, or the
    // device for one that no port names.
    static QString key(const PortRow &row);
    // A row told in a few words, for a message: "COM3 /dev/ttyUSB0 (FTDI FT232R USB UART)".
    static QString summary(const PortRow &row);

private:
    QList<PortRow> rows_;
};

#endif
