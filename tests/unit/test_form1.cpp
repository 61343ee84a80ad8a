// The main window against the test build of the port library: its layout,
// the opening of the port and the polling of the lines.
#include "FakePort.h"
#include "Form1Labels.h"
#include "TApplication.h"
#include "Unit1.h"

#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

const char *const expectedMessage = "Chyba při otevírání seriového portu COM1, program bude ukončen";

QPoint placeOf(const modemlines::Label &label)
{
    return {label.at.left, label.at.top};
}

std::vector<std::string> lineNames()
{
    std::vector<std::string> names;
    for (const modemlines::Line &line : modemlines::lines)
        names.emplace_back(line.name);
    return names;
}

// A text as long as there are lines, taken from pattern in turn.
std::string cycled(const std::string &pattern)
{
    std::string text;
    for (int i = 0; i < modemlines::count; ++i)
        text += pattern[i % pattern.size()];
    return text;
}

std::vector<std::string> callLog(const fakeport::State &state)
{
    std::vector<std::string> log;
    for (std::uint32_t i = 0; i < state.logLength; ++i)
        log.emplace_back(fakeport::entryName(state.log[i]));
    return log;
}

class Form1Test : public ::testing::Test
{
public:
    // What the value labels show, e.g. "0110".
    std::string values() const
    {
        std::string shown;
        for (const TLabel *label : valueLabelsOf(form))
            shown += label->Caption().toStdString();
        return shown;
    }

protected:
    void SetUp() override
    {
        port = FAKEPORT_STATE();
        fakeport::reset(*port);
    }

    void TearDown() override
    {
        FAKEPORT_ONCALL(nullptr, nullptr);
        delete form;
    }

    TForm1 *createForm()
    {
        Application->CreateForm(form);
        return form;
    }

    // The results of the lines, taken from pattern in turn.
    void setLines(const std::vector<std::int32_t> &pattern)
    {
        for (int i = 0; i < modemlines::count; ++i)
            port->lineResults[i] = pattern[i % pattern.size()];
    }

    fakeport::State *port = nullptr;
    TForm1 *form = nullptr;
};

TEST_F(Form1Test, WindowShowsItsLabelsWhereTheyAreLaidOutAndTicksEvery100Ms)
{
    createForm();
    EXPECT_EQ(form->objectName(), "Form1");
    EXPECT_EQ(form->Caption(), QString::fromUtf8("Test COM portu. Čísla vývodů na CACON 9."));
    EXPECT_EQ(form->Left(), 192);
    EXPECT_EQ(form->Top(), 124);
    // No window manager here, so no frame: the outer size is the window's.
    EXPECT_EQ(form->Width(), 571);
    EXPECT_EQ(form->Height(), 314);
    EXPECT_TRUE(form->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(form->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(form->isVisible());

    const std::vector<LaidOutLabel> rows = laidOutLabels();
    for (const LaidOutLabel &row : rows) {
        SCOPED_TRACE(row.label.name);
        TLabel *label = labelNamed(form, row.label.name);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->objectName(), row.label.name);
        EXPECT_EQ(label->parentWidget(), form->clientArea());
        EXPECT_EQ(label->Left(), row.label.at.left);
        EXPECT_EQ(label->Top(), row.label.at.top);
        // Sized by the text in a metric-compatible face: within a pixel or two.
        EXPECT_NEAR(label->Width(), row.label.at.width, 2);
        EXPECT_NEAR(label->Height(), row.label.at.height, 2);
        EXPECT_EQ(label->Caption(), QString::fromUtf8(row.caption));
        // The text as tall as laid out; which font properties give it is the
        // reader's matter, which the layout tests cover.
        EXPECT_EQ(label->font().pixelSize(), 16);
    }

    // Nothing but those labels on the window.
    EXPECT_EQ(form->clientArea()->findChildren<QWidget *>().size(), qsizetype(rows.size()));

    ASSERT_NE(form->Timer1, nullptr);
    EXPECT_EQ(form->Timer1->Interval(), 100);
    EXPECT_TRUE(form->Timer1->Enabled());
    // Bound to this window's Timer1Timer, which shows the lines; the timer
    // drives it (TimerDrivesTheTicks).
    setLines({1});
    form->Timer1->OnTimer()(form->Timer1);
    EXPECT_EQ(values(), cycled("1"));
}

TEST_F(Form1Test, WindowCarriesTheProgramsIcon)
{
    createForm();
    // The picture the program carries is the one of its Windows icon
    // resource, pixel for pixel; transparent is transparent in any colour.
    const QImage icon = QImage(":/MAINICON.xpm").convertToFormat(QImage::Format_ARGB32);
    const QImage resource = QImage(COMTEST_WINDOWS_ICON, "ICO").convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(icon.size(), QSize(32, 32));
    ASSERT_EQ(resource.size(), icon.size());
    QSet<QRgb> colours;
    int differing = 0;
    for (int y = 0; y < icon.height(); ++y) {
        for (int x = 0; x < icon.width(); ++x) {
            const QRgb pixel = icon.pixel(x, y);
            if (qAlpha(pixel) != 0)
                colours.insert(pixel);
            if (qAlpha(pixel) != qAlpha(resource.pixel(x, y)) || (qAlpha(pixel) != 0 && pixel != resource.pixel(x, y)))
                ++differing;
        }
    }
    EXPECT_EQ(differing, 0);
    EXPECT_LE(colours.size(), 16);
    EXPECT_TRUE(form->windowIcon().availableSizes().contains(QSize(32, 32)));
}

TEST_F(Form1Test, OpenedPortGetsDtrThenRts)
{
    for (std::int32_t result : {1, 2, -1, INT_MAX}) {
        SCOPED_TRACE(result);
        fakeport::reset(*port);
        port->opencomResult = result;
        createForm();
        EXPECT_EQ(callLog(*port), (std::vector<std::string>{"OPENCOM", "DTR", "RTS"}));
        EXPECT_STREQ(port->settings, "COM1:9600,N,8,1");
        EXPECT_EQ(port->lastDtr, 1);
        EXPECT_EQ(port->lastRts, 1);
        EXPECT_FALSE(form->isVisible());
        delete form;
        form = nullptr;
    }
}

TEST_F(Form1Test, TickShowsOneOnlyForExactlyOne)
{
    // Results given to the lines in turn, and what their labels show.
    struct Case
    {
        std::vector<std::int32_t> results;
        const char *shown;
    };
    const Case cases[] = {
        {{0}, "0"},          {{1}, "1"},          {{1, 0}, "10"},
        {{0, 1}, "01"},      {{2, -1, 1, INT_MIN}, "0010"}, {{INT_MAX, 1, 257, -1}, "0100"},
    };
    createForm();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shown);
        setLines(c.results);
        port->logLength = 0;
        form->Timer1Timer(form->Timer1);
        EXPECT_EQ(values(), cycled(c.shown));
        EXPECT_EQ(callLog(*port), lineNames());
    }
}

TEST_F(Form1Test, TickShowsEachLineBeforeReadingTheNext)
{
    createForm();
    struct Seen
    {
        Form1Test *test;
        std::vector<std::string> shownAtCall;
    } seen{this, {}};
    FAKEPORT_ONCALL(
        [](int, void *context) {
            auto *s = static_cast<Seen *>(context);
            s->shownAtCall.push_back(s->test->values());
        },
        &seen);
    setLines({1});
    form->Timer1Timer(form->Timer1);
    std::vector<std::string> expected; // "0000", "1000", "1100", "1110"
    for (int read = 0; read < modemlines::count; ++read)
        expected.push_back(std::string(read, '1') + std::string(modemlines::count - read, '0'));
    EXPECT_EQ(seen.shownAtCall, expected);
    EXPECT_EQ(values(), cycled("1"));
}

TEST_F(Form1Test, TimerDrivesTheTicks)
{
    createForm();
    setLines({1, 0});
    // Captions stay as laid out until a tick, which only the event loop delivers.
    EXPECT_EQ(values(), cycled("0"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return values() == cycled("10"); }, 5000));
    EXPECT_GE(port->calls[fakeport::lineEntry(0)], 1u);
}

TEST_F(Form1Test, OnlyChangedLabelsRepaint)
{
    createForm();
    form->Timer1->SetEnabled(false); // ticks by hand only
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));

    struct PaintCounter : QObject
    {
        std::map<QObject *, int> paints;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                ++paints[watched];
            return false;
        }
    } counter;
    const std::vector<TLabel *> values = valueLabelsOf(form);
    for (TLabel *label : values)
        label->installEventFilter(&counter);
    auto tickAndPaint = [&] {
        counter.paints.clear();
        form->Timer1Timer(form->Timer1);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    };

    tickAndPaint();
    EXPECT_TRUE(counter.paints.empty()) << "unchanged lines repainted";

    port->lineResults[1] = 1;
    tickAndPaint();
    EXPECT_EQ(counter.paints, (std::map<QObject *, int>{{values[1], 1}}));

    tickAndPaint();
    EXPECT_TRUE(counter.paints.empty());
}

TEST_F(Form1Test, LabelsSizeToTheirTextHiddenOrShown)
{
    createForm();
    const modemlines::Label &first = modemlines::lines[0].valueLabel;
    TLabel *label = labelNamed(form, first.name);
    const int one = label->Width();
    label->SetCaption("0000");
    EXPECT_GT(label->Width(), 3 * one) << "a hidden label reports the size it will take";
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    EXPECT_EQ(label->size(), label->sizeHint());
    label->SetCaption("0");
    EXPECT_EQ(label->width(), one) << "a shown label resizes at once";
    EXPECT_EQ(label->pos(), placeOf(first));
}

TEST_F(Form1Test, SmallWindowScrollsAndLabelsStayInPlace)
{
    createForm();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    form->resize(250, 120);
    QCoreApplication::processEvents();
    EXPECT_TRUE(form->horizontalScrollBar()->isVisible());
    EXPECT_TRUE(form->verticalScrollBar()->isVisible());
    // The value label of the last line lies farthest out, the name label of
    // the first nearest the corner.
    const modemlines::Label &farthest = modemlines::lines[modemlines::count - 1].valueLabel;
    const modemlines::Label &nearest = modemlines::lines[0].nameLabel;
    EXPECT_EQ(labelNamed(form, farthest.name)->pos(), placeOf(farthest));
    EXPECT_EQ(labelNamed(form, nearest.name)->pos(), placeOf(nearest));

    form->resize(571, 314);
    QCoreApplication::processEvents();
    EXPECT_FALSE(form->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(form->verticalScrollBar()->isVisible());
    EXPECT_EQ(labelNamed(form, farthest.name)->mapTo(form, QPoint(0, 0)), placeOf(farthest));
}

// The port does not open: the dialog, then the end of the process with
// status 0. Runs in a child process, since the process really ends.
enum class Dismissal { Enter, Escape, Close, Click };

class OpenFailureTest : public ::testing::TestWithParam<Dismissal>
{
};

std::string dismissalName(const ::testing::TestParamInfo<Dismissal> &info)
{
    static const char *const names[] = {"Enter", "Escape", "Close", "Click"};
    return names[int(info.param)];
}

// Checks the dialog once it stands, lets ticks fall during it, then
// dismisses it; prints "dialog-ok" if all was as it should be.
void inspectAndDismissDialog(Dismissal how, TForm1 *const *form, fakeport::State *port)
{
    auto *poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [=] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || port->calls[fakeport::lineEntry(0)] < 3) // a few ticks during the dialog
            return;
        poll->stop();
        std::string faults;
        if (box->windowTitle() != "Confirm")
            faults += " title=" + box->windowTitle().toStdString();
        if (box->icon() != QMessageBox::Question)
            faults += " icon";
        if (box->text() != QString::fromUtf8(expectedMessage))
            faults += " text=" + box->text().toStdString();
        const auto buttons = box->buttons();
        if (buttons.size() != 1 || buttons[0]->text() != "&Yes" || box->defaultButton() != buttons[0])
            faults += " buttons";
        if (!*form || (*form)->isVisible() || Application->mainForm())
            faults += " main-window";
        std::fprintf(stderr, faults.empty() ? "dialog-ok\n" : "dialog-faults:%s\n", faults.c_str());
        switch (how) {
        case Dismissal::Enter:
            QTest::keyClick(box, Qt::Key_Return);
            break;
        case Dismissal::Escape:
            QTest::keyClick(box, Qt::Key_Escape);
            break;
        case Dismissal::Close:
            box->close();
            break;
        case Dismissal::Click:
            QTest::mouseClick(box->buttons().value(0), Qt::LeftButton);
            break;
        }
    });
    poll->start(10);
}

TEST_P(OpenFailureTest, DialogThenExitZeroWithoutTouchingTheOutputs)
{
    const std::string stateFile = ::testing::TempDir() + "comtest-open-failure-" + std::to_string(int(GetParam())) + ".state";
    fakeport::State *port = fakeport::mapStateFile(stateFile.c_str());
    ASSERT_NE(port, nullptr);
    if (!getenv("FAKEPORT_STATE")) { // the parent: script the failure for the child
        fakeport::reset(*port);
        port->opencomResult = 0;
    }
    setenv("FAKEPORT_STATE", stateFile.c_str(), 1);

    EXPECT_EXIT(
        {
            TForm1 *form = nullptr;
            inspectAndDismissDialog(GetParam(), &form, port);
            Application->CreateForm(form);
            std::fprintf(stderr, "FormCreate returned\n");
            std::_Exit(3);
        },
        ::testing::ExitedWithCode(0), "dialog-ok");

    EXPECT_EQ(port->calls[fakeport::Opencom], 1u);
    EXPECT_STREQ(port->settings, "COM1:9600,N,8,1");
    EXPECT_EQ(port->calls[fakeport::Dtr], 0u);
    EXPECT_EQ(port->calls[fakeport::Rts], 0u);
    unsetenv("FAKEPORT_STATE");
    std::remove(stateFile.c_str());
}

INSTANTIATE_TEST_SUITE_P(Dismissals, OpenFailureTest,
                         ::testing::Values(Dismissal::Enter, Dismissal::Escape, Dismissal::Close, Dismissal::Click),
                         dismissalName);

} // namespace
