// The COM ports window's parts in process: the table taking in a new
// listing row by row, the watch telling of what changes a listing and of
// nothing else, and the window and its dialogs in Czech with every text
// translated and none cut off. It lists this machine's ports, so it runs
// where the serial devices are hidden (tests/unit/CMakeLists.txt).
#include "MachineWatch.h"
#include "MapEntryDialog.h"
#include "PortTable.h"
#include "PortsWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTranslator>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include <set>

namespace {

PortRow row(const QString &port, const QString &device, const QString &state = QStringLiteral("free"))
{
    PortRow made;
    made.kind = port.isEmpty() ? PortRow::Kind::Unnamed : PortRow::Kind::Device;
    made.portName = port;
    made.port = port.isEmpty() ? 0 : port.mid(3).toInt();
    made.name = made.location = made.shownDevice = device;
    made.state = state;
    return made;
}

QStringList devices(const QList<PortRow> &rows)
{
    QStringList found;
    for (const PortRow &each : rows)
        found << each.shownDevice;
    return found;
}

const PortRow com1 = row(QStringLiteral("COM1"), QStringLiteral("/dev/ttyS0"));
const PortRow com2 = row(QStringLiteral("COM2"), QStringLiteral("/dev/ttyUSB1"));
const PortRow adapter = row({}, QStringLiteral("/dev/ttyUSB0"));

} // namespace

TEST(PortTable, TakesInANewListingRowByRow)
{
    struct Case
    {
        const char *what;
        QList<PortRow> before, after;
        int inserted, removed, changed, resets;
        QStringList appeared, gone;
    };
    PortRow busy = com2;
    busy.state = QStringLiteral("in use by PID 7 (minicom)");
    const QList<Case> cases{
        {"rows from none", {}, {com1, adapter}, 2, 0, 0, 0, {"/dev/ttyS0", "/dev/ttyUSB0"}, {}},
        {"a row gone", {com1, com2, adapter}, {com1, adapter}, 0, 1, 0, 0, {}, {"/dev/ttyUSB1"}},
        {"a row between", {com1, adapter}, {com1, com2, adapter}, 1, 0, 0, 0, {"/dev/ttyUSB1"}, {}},
        {"a row's state", {com1, com2}, {com1, busy}, 0, 0, 1, 0, {}, {}},
        {"the same", {com1, com2}, {com1, com2}, 0, 0, 0, 0, {}, {}},
        // An unnamed device that becomes COM2 is a row gone and a row come.
        {"named", {com1, adapter}, {com1, row(QStringLiteral("COM2"), QStringLiteral("/dev/ttyUSB0"))}, 1, 1, 0, 0,
         {"/dev/ttyUSB0"}, {"/dev/ttyUSB0"}},
        {"another order", {com1, com2}, {com2, com1}, 0, 0, 0, 1, {}, {}},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.what);
        PortTable table;
        table.update(each.before);
        QSignalSpy inserted(&table, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&table, &QAbstractItemModel::rowsRemoved);
        QSignalSpy changed(&table, &QAbstractItemModel::dataChanged);
        QSignalSpy resets(&table, &QAbstractItemModel::modelReset);
        const PortTable::Changes changes = table.update(each.after);
        EXPECT_EQ(devices(table.rows()), devices(each.after));
        EXPECT_EQ(inserted.size(), each.inserted);
        EXPECT_EQ(removed.size(), each.removed);
        EXPECT_EQ(changed.size(), each.changed);
        EXPECT_EQ(resets.size(), each.resets);
        EXPECT_EQ(devices(changes.appeared), each.appeared);
        EXPECT_EQ(devices(changes.gone), each.gone);
    }
}

namespace {

// Whether the watch tells of a change within a bound far beyond its settling.
bool tells(MachineWatch &watch, const std::function<void()> &change)
{
    QSignalSpy changed(&watch, &MachineWatch::changed);
    change();
    return changed.wait(10000);
}

// Whether it tells of one within a few times its settling: long enough for
// a watch that reacts to see it.
bool tellsSoon(MachineWatch &watch, const std::function<void()> &change)
{
    QSignalSpy changed(&watch, &MachineWatch::changed);
    change();
    return changed.wait(int(MachineWatch::settling.count()) * 4);
}

void write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append));
    file.write(bytes);
}

} // namespace

TEST(MachineWatch, TellsOfWhatChangesAListingAndOfNothingElse)
{
    QTemporaryDir place;
    ASSERT_TRUE(place.isValid());
    const QString devices = place.filePath(QStringLiteral("dev"));
    const QString config = place.filePath(QStringLiteral("config"));
    QDir().mkpath(devices);
    QDir().mkpath(config);
    const QString device = devices + QStringLiteral("/ttyUSB0");
    write(device, {});
    // The map's folder is not there yet: its parent is watched for it.
    const QString map = config + QStringLiteral("/comtest/ports.conf");
    MachineWatch watch;
    watch.watch({map}, {device});

    // What a terminal or a program reading a device does all day tells nothing.
    EXPECT_FALSE(tellsSoon(watch, [&] { write(device, "data"); }));
    EXPECT_FALSE(tellsSoon(watch, [&] {
        QFile read(device);
        ASSERT_TRUE(read.open(QIODevice::ReadOnly));
        read.readAll();
    }));
    // Nor another entry of a listed device's folder, as a terminal that
    // opens in /dev/pts, or another program's lock file.
    EXPECT_FALSE(tellsSoon(watch, [&] { write(devices + QStringLiteral("/ttyUSB1"), {}); }));
    EXPECT_TRUE(tells(watch, [&] { QFile(device).setPermissions(QFileDevice::ReadOwner); }));
    EXPECT_TRUE(tells(watch, [&] { QFile::remove(device); }));
    EXPECT_TRUE(tells(watch, [&] { write(device, {}); }));
    EXPECT_TRUE(tells(watch, [&] { QDir().mkpath(config + QStringLiteral("/comtest")); }));
    // Watched now that it is there: a map written in place, and one renamed over it.
    EXPECT_TRUE(watch.watch({map}, {device}));
    EXPECT_TRUE(tells(watch, [&] { write(map, "COM1=/dev/ttyUSB0\n"); }));
    EXPECT_TRUE(tells(watch, [&] {
        write(map + QStringLiteral(".new"), "COM2=/dev/ttyUSB0\n");
        QFile::remove(map);
        QFile::rename(map + QStringLiteral(".new"), map);
    }));
    EXPECT_FALSE(watch.watch({map}, {device}));
}

namespace {

// The window's texts in Czech, and which English texts have another there.
class Czech : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(translator_.load(QStringLiteral(COMTEST_PORTS_WINDOW_QM)));
        QCoreApplication::installTranslator(&translator_);
        QFile ts(QStringLiteral(COMTEST_PORTS_WINDOW_TS));
        ASSERT_TRUE(ts.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&ts);
        QString source;
        while (!xml.atEnd()) {
            if (!xml.readNextStartElement())
                continue;
            if (xml.name() == QLatin1String("source")) {
                source = xml.readElementText();
            } else if (xml.name() == QLatin1String("translation")) {
                EXPECT_NE(xml.attributes().value(QStringLiteral("type")), QLatin1String("unfinished")) << source.toStdString();
                const QString translated = xml.readElementText(QXmlStreamReader::IncludeChildElements);
                EXPECT_FALSE(translated.trimmed().isEmpty()) << source.toStdString();
                if (translated != source)
                    english_.insert(source.remove(QLatin1Char('&')));
            }
        }
        ASSERT_FALSE(english_.empty());
    }

    void TearDown() override { QCoreApplication::removeTranslator(&translator_); }

    // Every text the widget and its children show, their access keys' & taken out.
    static QStringList shown(QWidget *widget)
    {
        QStringList texts{widget->windowTitle()};
        for (auto *label : widget->findChildren<QLabel *>())
            texts << label->text();
        for (auto *button : widget->findChildren<QAbstractButton *>())
            texts << button->text();
        for (auto *field : widget->findChildren<QLineEdit *>())
            texts << field->placeholderText();
        for (auto *view : widget->findChildren<QTableView *>()) {
            for (int column = 0; column < view->model()->columnCount(); ++column)
                texts << view->model()->headerData(column, Qt::Horizontal).toString();
        }
        for (QString &text : texts)
            text.remove(QLatin1Char('&'));
        return texts;
    }

    // Each of the widget's buttons, labels and column headers as wide as it
    // needs to be for its text, once the widget is laid out and shown.
    static void nothingCutOff(QWidget *widget)
    {
        widget->show();
        QCoreApplication::processEvents();
        for (auto *button : widget->findChildren<QAbstractButton *>()) {
            if (button->isVisible()) {
                EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
            }
        }
        for (auto *label : widget->findChildren<QLabel *>()) {
            if (label->isVisible() && !label->wordWrap()) {
                EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
            }
        }
        for (auto *view : widget->findChildren<QTableView *>()) {
            QHeaderView *header = view->horizontalHeader();
            for (int column = 0; column < header->count(); ++column)
                EXPECT_GE(header->sectionSize(column), header->sectionSizeHint(column)) << column;
        }
    }

    void expectTranslated(QWidget *widget) const
    {
        for (const QString &text : shown(widget))
            EXPECT_EQ(english_.count(text), 0U) << "untranslated: " << text.toStdString();
    }

    QTranslator translator_;
    std::set<QString> english_;
};

} // namespace

TEST_F(Czech, TheWindowAndItsDialogsShowEveryTextTranslatedAndWhole)
{
    QTemporaryDir place;
    PortsWindow window({place.filePath(QStringLiteral("user/comtest/ports.conf")),
                        place.filePath(QStringLiteral("system/comtest/ports.conf"))});
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Porty COM"));
    expectTranslated(&window);
    nothingCutOff(&window);
    for (const auto asks : {MapEntryDialog::Asks::Port, MapEntryDialog::Asks::NetworkPort}) {
        MapEntryDialog dialog(&window, asks, QStringLiteral("/dev/ttyUSB0"), 2, [](int, const QString &) { return true; });
        expectTranslated(&dialog);
        nothingCutOff(&dialog);
    }
}

TEST_F(Czech, TheListingsOwnWordsAreTranslatedWhereKnownAndShownAsGivenElse)
{
    PortRow inUse = row(QStringLiteral("COM1"), QStringLiteral("/dev/ttyUSB0"), QStringLiteral("in use by PID 7 (minicom)"));
    inUse.source = QStringLiteral("user map");
    EXPECT_EQ(PortTable::text(inUse, PortTable::State), QStringLiteral("používá PID 7 (minicom)"));
    EXPECT_EQ(PortTable::text(inUse, PortTable::Source), QStringLiteral("mapa uživatele"));
    const PortRow unknown = row(QStringLiteral("COM1"), QStringLiteral("/dev/ttyUSB0"), QStringLiteral("taken by brltty"));
    EXPECT_EQ(PortTable::text(unknown, PortTable::State), QStringLiteral("taken by brltty"));
}
