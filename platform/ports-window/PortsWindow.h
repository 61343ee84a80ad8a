// The "COM ports" window: the table of every COM port and serial device, as
// comtest-ports lists them, following the machine as it changes; the state
// and fix of the chosen row as text to copy; and what can be done with the
// row: make it a COM port in the user's map, take its port out of the map,
// add a port on another machine, start the line tester on it. It never
// opens a port itself: an open raises DTR on whatever is wired to it.
#ifndef PORTSWINDOW_PORTSWINDOW_H
#define PORTSWINDOW_PORTSWINDOW_H

#include "DeviceMap.h"
#include "MachineWatch.h"
#include "PortTable.h"

#include <QMainWindow>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
struct MapEdit;

class PortsWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit PortsWindow(PortMapPlaces places = PortMapPlaces::standard(), QWidget *parent = nullptr);

private:
    void refresh();
    void showChosen();
    void announce(const PortTable::Changes &changes);
    void showMaps(const PortListing &listing);
    void tell(const QString &text);
    std::optional<PortRow> chosen() const;
    int firstFreePort() const;
    QString deviceToSet(const PortRow &row) const;

    void useAs(int port);
    void useAsOther();
    void takeOut();
    void addNetworkPort();
    void startLineTester();
    void copyChosen();
    void backToTable();
    // Writes port = device in the user's map; false, said in a message, when refused.
    bool set(int port, const QString &device);
    void refused(int port, const MapEdit &edit);

    const PortMapFile &userMap();

    PortMapPlaces places_;
    // The maps as the last listing read them.
    std::optional<DeviceMap> map_;
    PortTable table_;
    MachineWatch watch_;
    QStringList devices_;
    bool listed_ = false;

    QTableView *view_ = nullptr;
    QLineEdit *state_ = nullptr;
    QLineEdit *fix_ = nullptr;
    QLabel *note_ = nullptr;
    QLabel *maps_ = nullptr;
    QLabel *problems_ = nullptr;
    QLabel *status_ = nullptr;
    QPushButton *useAsCom1_ = nullptr;
    QPushButton *useAsOther_ = nullptr;
    QPushButton *takeOut_ = nullptr;
    QPushButton *addNetwork_ = nullptr;
    QPushButton *test_ = nullptr;
};

#endif
