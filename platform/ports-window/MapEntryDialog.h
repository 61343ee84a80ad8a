// The dialog that asks what to write in the user's port map: which COM
// port a chosen device is to be, or a port on another machine and its COM
// port. It stays open, the user's entry kept, until what it was given to
// do with them is done or it is cancelled.
#ifndef PORTSWINDOW_MAPENTRYDIALOG_H
#define PORTSWINDOW_MAPENTRYDIALOG_H

#include <QDialog>

#include <functional>

class QLineEdit;
class QSpinBox;

class MapEntryDialog : public QDialog
{
    Q_OBJECT

public:
    enum class Asks { Port, NetworkPort };
    // Given the COM port's number and the URL (empty for Asks::Port), it
    // writes them, saying itself why not; false when it did not.
    using Apply = std::function<bool(int port, const QString &url)>;

    MapEntryDialog(QWidget *parent, Asks asks, const QString &device, int suggestedPort, Apply apply);

private:
    void tryApply();

    QLineEdit *url_ = nullptr;
    QSpinBox *port_ = nullptr;
    Apply apply_;
};

#endif
