// The main window as assistive technology reads it, through the toolkit's
// accessibility interfaces: a window named by its title, the eight labels
// as static text named by their captions where they are drawn, and the
// name of a value label following its line.
#include "FakePort.h"
#include "Form1Labels.h"
#include "TApplication.h"
#include "Unit1.h"

#include <QAccessible>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Asks the toolkit for the object's accessibility interface; each test reads names, roles and
// rectangles through it rather than from the widget.
QAccessibleInterface *accessibleOf(QObject *object)
{
    return QAccessible::queryAccessibleInterface(object);
}

// Every interface below root, depth first.
void collectDescendants(QAccessibleInterface *root, std::vector<QAccessibleInterface *> &found)
{
    // Pre-order: each child goes in before its own children, so the labels' order in the result is
    // their order in the tree. A null child is skipped along with everything below it.
    for (int i = 0; i < root->childCount(); ++i) {
        QAccessibleInterface *child = root->child(i);
        if (!child)
            continue;
        found.push_back(child);
        collectDescendants(child, found);
    }
}

// A name change as assistive technology is told of it: the label and the
// name it reads at that moment.
struct NameChange
{
    // Compared by pointer identity, so an event counts only for that exact label.
    QObject *object;
    QString name;
    bool operator==(const NameChange &other) const { return object == other.object && name == other.name; }
};

// Shared by the handler and the tests. It fills only after listen() installs the handler, and it
// is cleared before each tick and in TearDown.
std::vector<NameChange> nameChanges;

// Keeps NameChanged events only. The name is read at the moment of the event, so a later caption
// change cannot rewrite what was recorded.
void recordNameChange(QAccessibleEvent *event)
{
    if (event->type() == QAccessible::NameChanged)
        nameChanges.push_back({event->object(), event->accessibleInterface()->text(QAccessible::Name)});
}

// GoogleTest finds this by argument-dependent lookup, so a failed comparison prints entries as
// objectName="name" instead of raw bytes.
void PrintTo(const NameChange &change, std::ostream *out)
{
    *out << qPrintable(change.object->objectName()) << "=\"" << qPrintable(change.name) << '"';
}

class AccessibilityTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The fake port is reset before the form exists, because creating the form already calls
        // OPENCOM, DTR and RTS on it.
        port = FAKEPORT_STATE();
        fakeport::reset(*port);
        Application->CreateForm(form);
        // With the timer off, only tick() reads the lines, so each step's list of name changes
        // comes from exactly one tick.
        form->Timer1->SetEnabled(false); // ticks by hand only
    }

    void TearDown() override
    {
        // Recording stops before the labels are deleted, so nothing from their destruction reaches
        // the shared list the next test starts from.
        QAccessible::installUpdateHandler(nullptr);
        nameChanges.clear();
        delete form;
    }

    void showForm()
    {
        form->show();
        // Global rectangles and the window's tree are checked only after the window is mapped.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    }

    // Assistive technology listens once the toolkit has found it on the
    // desktop's accessibility bus; its events then come here instead.
    void listen()
    {
        // The toolkit stays inactive, and sends no updates, until assistive technology is found.
        // Without it, recordNameChange would never be called.
        ASSERT_TRUE(QTest::qWaitFor([] { return QAccessible::isActive(); }, 10000))
            << "no assistive technology: run this on a desktop with an accessibility bus, "
               "as tests/e2e/accessibility.py does";
        QAccessible::installUpdateHandler(recordNameChange);
    }

    // Calls the timer's slot directly, as a real tick would.
    void tick() { form->Timer1Timer(form->Timer1); }

    fakeport::State *port = nullptr;
    TForm1 *form = nullptr;
};

TEST_F(AccessibilityTest, WindowIsATopLevelWindowNamedByItsTitle)
{
    showForm();
    QAccessibleInterface *window = accessibleOf(form);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->role(), QAccessible::Window);
    EXPECT_EQ(window->text(QAccessible::Name), form->Caption());
    EXPECT_EQ(window->rect(), QRect(form->mapToGlobal(QPoint(0, 0)), form->size()));
    // A top-level window hangs from the application.
    ASSERT_NE(window->parent(), nullptr);
    EXPECT_EQ(window->parent()->role(), QAccessible::Application);

    // Minimising must not drop or alter the window's name.
    form->showMinimized();
    QCoreApplication::processEvents();
    EXPECT_EQ(window->text(QAccessible::Name), form->Caption()) << "minimised it keeps its name";
}

TEST_F(AccessibilityTest, LabelsAreStaticTextNamedByTheirCaptionsWhereTheyAreDrawn)
{
    showForm();
    // Label rectangles are global, so they are taken relative to the client area's origin before
    // being compared with the stored layout.
    const QPoint client = form->clientArea()->mapToGlobal(QPoint(0, 0));
    for (const LaidOutLabel &row : laidOutLabels()) {
        SCOPED_TRACE(row.label.name);
        TLabel *label = labelNamed(form, row.label.name);
        QAccessibleInterface *text = accessibleOf(label);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->role(), QAccessible::StaticText);
        EXPECT_EQ(text->text(QAccessible::Name), QString::fromUtf8(row.caption));
        const QRect rect = text->rect();
        EXPECT_EQ(rect, QRect(label->mapToGlobal(QPoint(0, 0)), label->size())) << "where it is drawn";
        EXPECT_EQ(rect.topLeft() - client, QPoint(row.label.at.left, row.label.at.top));
        // A tolerance of 2 pixels, because labels are sized by their text in a metric-compatible
        // font.
        EXPECT_NEAR(rect.width(), row.label.at.width, 2);
        EXPECT_NEAR(rect.height(), row.label.at.height, 2);
        EXPECT_FALSE(text->state().focusable);
        EXPECT_TRUE(text->actionInterface() == nullptr || text->actionInterface()->actionNames().isEmpty());
        EXPECT_EQ(text->childCount(), 0);
    }
}

TEST_F(AccessibilityTest, TreeHoldsTheEightLabelsAndScrollBarsOnlyWhileTheyShow)
{
    showForm();
    QAccessibleInterface *window = accessibleOf(form);
    // Collects the static text in tree order, which should be the four name labels followed by the
    // four value labels.
    auto labelsInTree = [&] {
        std::vector<QAccessibleInterface *> all;
        collectDescendants(window, all);
        std::vector<std::string> labels;
        for (QAccessibleInterface *each : all) {
            if (each->role() == QAccessible::StaticText)
                labels.push_back(each->object()->objectName().toStdString());
        }
        return labels;
    };
    std::vector<std::string> expected;
    for (const modemlines::Line &line : modemlines::lines)
        expected.push_back(line.nameLabel.name);
    for (const modemlines::Line &line : modemlines::lines)
        expected.push_back(line.valueLabel.name);

    EXPECT_EQ(labelsInTree(), expected);
    EXPECT_EQ(window->childCount(), 1) << "the viewport alone";
    EXPECT_EQ(window->child(0)->object(), form->viewport());

    // 250×120 is smaller than the laid-out window, so both scroll bars appear and become window
    // children beside the viewport.
    form->resize(250, 120);
    QCoreApplication::processEvents();
    ASSERT_TRUE(form->horizontalScrollBar()->isVisible());
    EXPECT_EQ(window->childCount(), 3) << "the viewport and both scroll bars";
    std::vector<QAccessible::Role> roles;
    for (int i = 0; i < window->childCount(); ++i) {
        QAccessibleInterface *child = window->child(i);
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(window->indexOfChild(child), i);
        EXPECT_EQ(child->parent(), window);
        std::vector<QAccessibleInterface *> inside;
        collectDescendants(child, inside);
        for (QAccessibleInterface *each : inside)
            roles.push_back(each->role());
    }
    // Scroll bars are counted among all descendants, not just direct children, because they may
    // sit below a container child.
    EXPECT_EQ(std::count(roles.begin(), roles.end(), QAccessible::ScrollBar), 2);
    EXPECT_EQ(labelsInTree(), expected);
    // Index 3 is past the three children, so it must give null; asking for a null child's index
    // must give -1.
    EXPECT_EQ(window->child(3), nullptr);
    EXPECT_EQ(window->indexOfChild(nullptr), -1);
}

TEST_F(AccessibilityTest, ValueLabelsNameFollowsItsLineAndTellsOfEachChange)
{
    showForm();
    listen();
    const std::vector<TLabel *> values = valueLabelsOf(form);

    // Lines to set in turn, and the changes each tick then tells of.
    struct Step
    {
        std::vector<std::int32_t> results;
        std::vector<NameChange> told;
    };
    const std::vector<Step> steps = {
        {{0, 0, 0, 0}, {}},                                   // as laid out: nothing to tell
        {{1, 0, 0, 0}, {{values[0], "1"}}},                   // one line goes active
        {{1, 0, 0, 0}, {}},                                   // the same again
        {{0, 2, -1, 1}, {{values[0], "0"}, {values[3], "1"}}}, // only exactly 1 reads "1"
        {{1, 1, 1, 0}, {{values[0], "1"}, {values[1], "1"}, {values[2], "1"}, {values[3], "0"}}},
        {{1, 1, 1, 0}, {}},
    };
    ASSERT_EQ(modemlines::count, 4) << "the steps are written for four lines";
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        for (int line = 0; line < modemlines::count; ++line)
            port->lineResults[line] = steps[i].results[line];
        // Cleared so that only this tick's events are compared.
        nameChanges.clear();
        tick();
        EXPECT_EQ(nameChanges, steps[i].told);
        // After every tick, each value label's accessible name must match its caption.
        for (int line = 0; line < modemlines::count; ++line)
            EXPECT_EQ(accessibleOf(values[line])->text(QAccessible::Name), values[line]->Caption());
    }
}

TEST_F(AccessibilityTest, SameCaptionAgainTellsNothing)
{
    // The form is never shown here, so these checks cover a hidden label. Setting the same caption
    // again announces nothing, and a new caption announces exactly one change.
    listen();
    TLabel *name = labelNamed(form, modemlines::lines[0].nameLabel.name);
    name->SetCaption(name->Caption());
    EXPECT_TRUE(nameChanges.empty());
    name->SetCaption("CTS");
    EXPECT_EQ(nameChanges, (std::vector<NameChange>{{name, "CTS"}})) << "hidden labels tell too";
    name->SetCaption("CTS");
    EXPECT_EQ(nameChanges.size(), 1u);
}

} // namespace
