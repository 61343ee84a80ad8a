/*
 * Builds the COM ports window and keeps it in step with the machine. refresh re-reads both port
 * maps into map_, merges the listed rows into table_ and keeps the same row chosen, then watches
 * the map paths and listed devices again so that any change calls refresh once more. showChosen
 * derives the detail fields, the notes and which buttons are enabled from the chosen row and map_,
 * so it runs after each refresh. set and takeOut edit the user's map through MapEdit, refresh, and
 * report the result in the status bar; a refused edit is shown in a warning box instead.
 */
#include "PortsWindow.h"

#include "LineTester.h"
#include "MapEdit.h"
#include "MapEntryDialog.h"
#include "NetworkPortUrl.h"

#include <QAccessible>
#include <QClipboard>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QShortcut>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Read-only, so the user can select and copy the text but not change it.
QLineEdit *copyableText(QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setReadOnly(true);
    return field;
}

// Gives a map file's state for the maps lines: a word for a missing or unreadable file, otherwise
// its entry count; for example, 3 entries give "%n ports" with %n = 3.
QString ports(const PortMapFile &map)
{
    switch (map.state) {
    case PortMapFile::State::Missing:
        return PortsWindow::tr("not there yet");
    case PortMapFile::State::Unreadable:
        return PortsWindow::tr("cannot be read");
    case PortMapFile::State::Read:
        break;
    }
    const int count = int(map.parsed.entries.size());
    // English has one form beside the one for 1, Czech two.
    return count == 1 ? PortsWindow::tr("1 port") : PortsWindow::tr("%n ports", nullptr, count);
}

} // namespace

// Lays out the table, the detail fields, the buttons and the maps lines, and wires up the
// shortcuts and the watch. It then lists once, because the window's size is worked out from the
// filled table.
PortsWindow::PortsWindow(PortMapPlaces places, QWidget *parent) : QMainWindow(parent), places_(std::move(places))
{
    setWindowTitle(tr("COM ports"));
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);

    auto *tableLabel = new QLabel(tr("&Ports and serial devices:"), central);
    view_ = new QTableView(central);
    view_->setModel(&table_);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Rows change only through the buttons; a cell never takes input.
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the table for the buttons; the arrows move within it.
    view_->setTabKeyNavigation(false);
    view_->setWordWrap(false);
    view_->verticalHeader()->hide();
    view_->setAccessibleName(tr("Ports and serial devices"));
    // The label's & access key moves the focus to the table.
    tableLabel->setBuddy(view_);
    layout->addWidget(tableLabel);
    layout->addWidget(view_, 1);

    auto *details = new QFormLayout;
    state_ = copyableText(central);
    fix_ = copyableText(central);
    auto *stateLabel = new QLabel(tr("St&ate:"), central);
    auto *fixLabel = new QLabel(tr("F&ix:"), central);
    stateLabel->setBuddy(state_);
    fixLabel->setBuddy(fix_);
    details->addRow(stateLabel, state_);
    details->addRow(fixLabel, fix_);
    layout->addLayout(details);
    note_ = new QLabel(central);
    note_->setWordWrap(true);
    note_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(note_);

    auto *buttons = new QHBoxLayout;
    // Creates a button in the row, connects its click to action (a member function or a lambda run
    // on this window) and returns it, so that showChosen can enable or disable it later.
    const auto button = [&](const QString &text, auto action) {
        auto *pushed = new QPushButton(text, central);
        connect(pushed, &QPushButton::clicked, this, action);
        buttons->addWidget(pushed);
        return pushed;
    };
    useAsCom1_ = button(tr("Use as COM&1"), [this] { useAs(1); });
    useAsOther_ = button(tr("Use as &other COM port..."), &PortsWindow::useAsOther);
    takeOut_ = button(tr("&Take out of my map"), &PortsWindow::takeOut);
    addNetwork_ = button(tr("Add &network port..."), &PortsWindow::addNetworkPort);
    // The stretch sets the tester button apart, at the right end, from the buttons that edit the
    // maps.
    buttons->addStretch(1);
    test_ = button(tr("&Start line tester"), &PortsWindow::startLineTester);
    layout->addLayout(buttons);

    maps_ = new QLabel(central);
    maps_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    problems_ = new QLabel(central);
    problems_->setWordWrap(true);
    problems_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(maps_);
    layout->addWidget(problems_);
    setCentralWidget(central);

    status_ = new QLabel(this);
    statusBar()->addWidget(status_, 1);

    // As widget shortcuts, Ctrl+C and Delete act only while the table has the focus, so the detail
    // fields keep their own Ctrl+C.
    auto *copy = new QShortcut(QKeySequence::Copy, view_, nullptr, nullptr, Qt::WidgetShortcut);
    connect(copy, &QShortcut::activated, this, &PortsWindow::copyChosen);
    auto *remove = new QShortcut(QKeySequence::Delete, view_, nullptr, nullptr, Qt::WidgetShortcut);
    // Delete follows the same rule as the button and does nothing while showChosen has disabled
    // Take out.
    connect(remove, &QShortcut::activated, this, [this] {
        if (takeOut_->isEnabled())
            takeOut();
    });
    auto *quit = new QShortcut(QKeySequence::Quit, this);
    connect(quit, &QShortcut::activated, this, &QWidget::close);

    // Moving with the arrows updates the details and buttons for the new row.
    connect(view_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &PortsWindow::showChosen);
    connect(&watch_, &MachineWatch::changed, this, &PortsWindow::refresh);

    refresh();
    // Sized in the style and fonts it is drawn with.
    ensurePolished();
    // The columns are sized to the rows that the first refresh filled in before the width below is
    // taken from them.
    view_->resizeColumnsToContents();
    // Wide enough for every column, as far as the screen allows.
    const int wanted = view_->horizontalHeader()->length() + 2 * view_->frameWidth()
        + view_->verticalScrollBar()->sizeHint().width() + layout->contentsMargins().left()
        + layout->contentsMargins().right();
    const QRect screen = this->screen()->availableGeometry();
    // Each side is capped at nine tenths of the screen's available area. For example, a wanted
    // width of 2500 on a screen 1920 wide gives 1728. The height is at least twelve default row
    // heights.
    resize(qMin(qMax(wanted, sizeHint().width()), screen.width() * 9 / 10),
           qMin(qMax(sizeHint().height(), view_->verticalHeader()->defaultSectionSize() * 12), screen.height() * 9 / 10));
    view_->setFocus();
}

// Re-reads the maps and ports, updates table_ while keeping the chosen row, watches again,
// announces added and removed rows after the first listing, and redraws the maps lines and the
// details.
void PortsWindow::refresh()
{
    // The first watch uses the devices of the previous listing; the second watch below adds the
    // devices of this one.
    const QStringList maps{places_.user, places_.system};
    // Watched before it is read, so that nothing that comes meanwhile is missed.
    watch_.watch(maps, devices_);
    // Reads both maps from places_ anew; showChosen, showMaps and userMap all use this copy.
    map_.emplace(places_);
    const PortListing listing = listPorts(*map_);
    // Taken before the update, because the update moves the rows that the view's current index
    // points into.
    const std::optional<PortRow> before = chosen();
    const PortTable::Changes changes = table_.update(listing.rows);
    // The same row stays chosen, wherever it now is; where it went, the
    // view's choice of a neighbour stands.
    const QList<PortRow> &rows = table_.rows();
    // With no current index, row 0 is chosen, so the first listing selects the first row.
    int current = view_->currentIndex().isValid() ? view_->currentIndex().row() : 0;
    // When the chosen row's key no longer matches any row, current stays at the view's current
    // row.
    for (int i = 0; before && i < rows.size(); ++i) {
        if (PortTable::key(rows.at(i)) == PortTable::key(*before))
            current = i;
    }
    // The index is set only when it differs, so an unchanged row sends no extra currentRowChanged;
    // an empty table leaves the index as it is.
    if (!rows.isEmpty() && current != view_->currentIndex().row())
        view_->setCurrentIndex(table_.index(current, 0));

    // The name and location of each row that has a local device are the paths the watch follows;
    // network ports and rows with no device are skipped.
    devices_.clear();
    for (const PortRow &row : rows) {
        if (row.kind == PortRow::Kind::Network || row.kind == PortRow::Kind::NoDevice)
            continue;
        devices_ << row.name << row.location;
    }
    // A folder watched only now may have changed before.
    if (watch_.watch(maps, devices_))
        QTimer::singleShot(MachineWatch::settling, this, &PortsWindow::refresh);
    view_->resizeColumnsToContents();
    // listed_ is false only during the constructor's refresh, so the first rows are not announced
    // as new.
    if (listed_)
        announce(changes);
    listed_ = true;
    // Must follow the emplace above, because showMaps dereferences map_.
    showMaps(listing);
    showChosen();
}

// Returns a copy of the row under the current index, or nothing when there is no current index or
// it lies beyond the rows.
std::optional<PortRow> PortsWindow::chosen() const
{
    const QModelIndex current = view_->currentIndex();
    if (!current.isValid() || current.row() >= table_.rows().size())
        return std::nullopt;
    return table_.rows().at(current.row());
}

// Fills the state and fix fields and the notes, and enables each button according to the chosen
// row.
void PortsWindow::showChosen()
{
    const std::optional<PortRow> row = chosen();
    state_->setText(row ? PortTable::text(*row, PortTable::State) : QString());
    fix_->setText(row ? row->fix : QString());
    QStringList notes;
    std::optional<DeviceSource> source;
    // The source is looked up only for a row with a COM port number once the maps have been read;
    // otherwise no source note is shown.
    if (row && row->port > 0 && map_)
        source = map_->deviceFor(row->port).source;
    if (row && !row->fix.isEmpty())
        notes << (row->fixNeedsNewLogin ? tr("Copy the fix with Ctrl+C. A change of your groups takes effect once "
                                             "you log out and in again.")
                                        : tr("Copy the fix with Ctrl+C."));
    // The source is set only when row is, so row may be dereferenced here.
    if (source == DeviceSource::SystemMap)
        notes << tr("%1 is named in the system's port map, which only root changes (sudo comtest-ports --system "
                    "unset %1). Your own map comes first: use another device as %1, and it is yours.")
                     .arg(row->portName);
    if (source == DeviceSource::Environment)
        notes << tr("%1 is named here by the variable %2, which comes before any map.")
                     .arg(row->portName, QString::fromLatin1(DeviceMap::environmentVariable(row->port)));
    note_->setText(notes.join(QLatin1Char('\n')));
    note_->setVisible(!notes.isEmpty());

    // Only a row with a device and a name can be written into a map.
    const bool settable = row && row->kind != PortRow::Kind::NoDevice && !row->name.isEmpty();
    useAsCom1_->setEnabled(settable);
    useAsOther_->setEnabled(settable);
    // Take out is enabled only when the user's own map has an entry for the port; a port that only
    // the system map or the environment names cannot be taken out here.
    takeOut_->setEnabled(row && row->port > 0 && userMap().find(row->port));
    test_->setEnabled(row && LineTester::canTest(*row));
}

// Before the first read, returns a static empty file, so callers always get a reference.
const PortMapFile &PortsWindow::userMap()
{
    static const PortMapFile none;
    return map_ ? map_->userMap() : none;
}

// Joins every New and Gone entry with "; " into one status message; when nothing changed, the
// previous status stays.
void PortsWindow::announce(const PortTable::Changes &changes)
{
    QStringList told;
    for (const PortRow &row : changes.appeared)
        told << tr("New: %1").arg(PortTable::summary(row));
    for (const PortRow &row : changes.gone)
        told << tr("Gone: %1").arg(PortTable::summary(row));
    if (!told.isEmpty())
        tell(told.join(QStringLiteral("; ")));
}

void PortsWindow::tell(const QString &text)
{
    status_->setText(text);
    // Heard by a screen reader wherever its focus is.
    QAccessibleEvent event(status_, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

void PortsWindow::showMaps(const PortListing &listing)
{
    // Shows "none" when a map has no path.
    const auto place = [](const PortMapFile &map) { return map.path.isEmpty() ? tr("none") : map.path; };
    maps_->setText(tr("Your port map: %1 (%2)").arg(place(map_->userMap()), ports(map_->userMap())) + QLatin1Char('\n')
                   + tr("The system's port map: %1 (%2)").arg(place(map_->systemMap()), ports(map_->systemMap())));
    QStringList problems;
    // Each listing problem gets a line of its own.
    for (const QString &problem : listing.problems)
        problems << tr("A port map cannot be read: %1. Until it is mended, no COM port that nothing before it "
                       "names has a device.")
                        .arg(problem);
    problems_->setText(problems.join(QLatin1Char('\n')));
    problems_->setVisible(!problems.isEmpty());
}

// Returns the lowest port from 1 that no row uses, but never more than maxComPort, even if that
// port is taken. For example, rows with ports 0, 1, 2 and 4 give 3.
int PortsWindow::firstFreePort() const
{
    QSet<int> taken;
    for (const PortRow &row : table_.rows())
        taken.insert(row.port);
    int port = 1;
    while (port < maxComPort && taken.contains(port))
        ++port;
    return port;
}

// An unnamed row is written by its location, any other by its name.
QString PortsWindow::deviceToSet(const PortRow &row) const
{
    return row.kind == PortRow::Kind::Unnamed ? row.location : row.name;
}

// After a successful edit it refreshes, then reads the entry back from the new user map, so the
// message names the device as stored; if no entry is found, it names the device that was given.
bool PortsWindow::set(int port, const QString &device)
{
    const MapEdit edit = MapEdit::set({places_.user, false}, port, device);
    if (edit.status != Done) {
        refused(port, edit);
        return false;
    }
    refresh();
    const PortMapEntry *entry = userMap().find(port);
    QString told = tr("COM%1 is now %2, in your port map.")
                       .arg(port)
                       .arg(entry ? QString::fromStdString(entry->device) : device);
    for (const QString &note : edit.problems)
        told += QLatin1Char(' ') + tr("Note: %1").arg(note.startsWith(QStringLiteral("note: ")) ? note.mid(6) : note);
    tell(told);
    return true;
}

// A modal warning whose detail lists the edit's problems, selectable so they can be copied.
void PortsWindow::refused(int port, const MapEdit &edit)
{
    QMessageBox box(QMessageBox::Warning, tr("COM ports"), tr("COM%1 is left as it was.").arg(port), QMessageBox::Ok,
                    this);
    box.setInformativeText(edit.problems.join(QLatin1Char('\n')));
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box.exec();
}

void PortsWindow::useAs(int port)
{
    if (const std::optional<PortRow> row = chosen())
        set(port, deviceToSet(*row));
    backToTable();
}

void PortsWindow::backToTable()
{
    // A button pressed by its access key took the focus; the table, where
    // the row now shows what was done, is where the user goes on.
    view_->setFocus(Qt::OtherFocusReason);
}

// The dialog asks only for a port and proposes the first free one; its callback writes the
// captured device with set and passes back set's result.
void PortsWindow::useAsOther()
{
    const std::optional<PortRow> row = chosen();
    if (!row)
        return;
    const QString device = deviceToSet(*row);
    MapEntryDialog dialog(this, MapEntryDialog::Asks::Port, device, firstFreePort(),
                          [this, device](int port, const QString &) { return set(port, device); });
    dialog.exec();
    backToTable();
}

void PortsWindow::takeOut()
{
    // The row is copied before refresh changes the table, so its portName is still valid for the
    // message afterwards.
    const std::optional<PortRow> row = chosen();
    if (!row || row->port <= 0)
        return;
    const MapEdit edit = MapEdit::unset({places_.user, false}, row->port);
    if (edit.status != Done) {
        refused(row->port, edit);
        return;
    }
    refresh();
    tell(tr("%1 is taken out of your port map.").arg(row->portName));
    backToTable();
}

void PortsWindow::addNetworkPort()
{
    // A URL that namesNetworkPort rejects is never written; it is refused with a single problem
    // that gives the expected form, and the callback returns false.
    MapEntryDialog dialog(this, MapEntryDialog::Asks::NetworkPort, {}, firstFreePort(), [this](int port, const QString &url) {
        if (namesNetworkPort(url.toStdString()))
            return set(port, url);
        MapEdit edit;
        edit.problems << tr("A port on another machine is named rfc2217://HOST:PORT.");
        refused(port, edit);
        return false;
    });
    dialog.exec();
    backToTable();
}

void PortsWindow::startLineTester()
{
    const std::optional<PortRow> row = chosen();
    if (!row)
        return;
    QString why;
    // On failure, start leaves the reason in why; on success, the message names the port, or the
    // shown device when the row has no port name.
    if (LineTester::start(*row, why))
        tell(tr("The line tester is starting on %1.").arg(row->portName.isEmpty() ? row->shownDevice : row->portName));
    else
        QMessageBox::warning(this, tr("COM ports"), tr("The line tester did not start: %1").arg(why));
    backToTable();
}

void PortsWindow::copyChosen()
{
    const std::optional<PortRow> row = chosen();
    if (!row)
        return;
    QStringList cells;
    // Every column goes to the clipboard, separated by tabs.
    for (int column = 0; column < PortTable::ColumnCount; ++column)
        cells << PortTable::text(*row, column);
    QGuiApplication::clipboard()->setText(cells.join(QLatin1Char('\t')));
}
