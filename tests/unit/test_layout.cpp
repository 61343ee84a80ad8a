// Stored layouts: the text read into a tree, and the tree applied to a form
// by name.
#include "LayoutParser.h"
#include "LayoutReader.h"
#include "TForm.h"
#include "TLabel.h"
#include "TTimer.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// A form the reader can bind into: each Q_PROPERTY lets a created component with that object name
// be stored in the matching field. The Q_INVOKABLE methods are what event properties name. The
// counters show whether a bound handler ran. NotAHandler takes an int rather than a TObject*, so
// naming it from a layout must be refused.
class TProbeForm : public TForm
{
    Q_OBJECT
    Q_PROPERTY(TLabel *Caption1 MEMBER Caption1)
    Q_PROPERTY(TTimer *Ticker MEMBER Ticker)

public:
    // Both stay null until buildFromLayout creates a component of the same name. The layout's
    // Unbound label has no field, so a test can only reach it by searching the client area.
    TLabel *Caption1 = nullptr;
    TTimer *Ticker = nullptr;
    // Bumped by ProbeCreate and TickerTimer, so a test can tell whether a bound event reached its
    // handler and how often.
    int created = 0;
    int ticks = 0;

    Q_INVOKABLE void ProbeCreate(TObject *) { ++created; }
    Q_INVOKABLE void TickerTimer(TObject *) { ++ticks; }
    Q_INVOKABLE void NotAHandler(int) {}
};

// Shared by the parser and reader tests. The root's six properties come in the order Caption,
// Left, Top, Color, Font.Style, OnCreate, and the tests index them by position, so reordering them
// breaks those tests. The doubled quote in the caption must read back as one quote, and the
// non-ASCII letters must survive as UTF-8. There are three children: Caption1, Unbound and Ticker.
const char *const goodLayout = R"(
object Probe: TProbeForm
  Caption = 'It''s Čeština'
  Left = -5
  Top = 7
  Color = clBtnFace
  Font.Style = [fsBold, fsItalic]
  OnCreate = ProbeCreate

  object Caption1: TLabel
    Left = 3
    Top = 4
    Caption = 'x'
    Font.Name = 'Calibri'
    Font.Height = -20
    ParentFont = False
  end
  object Unbound: TLabel
    Caption = 'no field'
  end
  object Ticker: TTimer
    Interval = 50
    OnTimer = TickerTimer
  end
end
)";

TEST(LayoutParser, ReadsObjectsPropertiesAndValues)
{
    QString error;
    const auto root = parseLayout(QString::fromUtf8(goodLayout), &error);
    ASSERT_TRUE(root) << error.toStdString();
    EXPECT_EQ(root->name, "Probe");
    EXPECT_EQ(root->className, "TProbeForm");
    // By position: 0 is the quoted Caption, 1 is Left, 3 is Color (a bare identifier, so of kind
    // Name) and 4 is the bracketed Font.Style set.
    ASSERT_EQ(root->properties.size(), 6u);
    EXPECT_EQ(root->properties[0].value.kind, LayoutValue::String);
    EXPECT_EQ(root->properties[0].value.text, QString::fromUtf8("It's Čeština"));
    EXPECT_EQ(root->properties[1].value.integer, -5);
    EXPECT_EQ(root->properties[3].value.kind, LayoutValue::Name);
    EXPECT_EQ(root->properties[4].path, "Font.Style");
    EXPECT_EQ(root->properties[4].value.set, (QStringList{"fsBold", "fsItalic"}));
    ASSERT_EQ(root->children.size(), 3u);
    EXPECT_EQ(root->children[2].className, "TTimer");
}

// The root with objects nested that many levels within it.
std::string nestedLayout(int depth)
{
    // One object line for the root, then depth nested labels, then depth+1 end lines that close
    // every label and the root. For example, depth 2 gives three object lines and three ends.
    std::string text = "object Form1: TForm1\n";
    for (int level = 0; level < depth; ++level)
        text += "object L: TLabel\n";
    for (int level = 0; level <= depth; ++level)
        text += "end\n";
    return text;
}

// Paired with the 65-level case in RejectsMalformedText, this pins the nesting limit at exactly 64
// levels below the root.
TEST(LayoutParser, ReadsObjectsNestedUpToSixtyFourLevels)
{
    QString error;
    EXPECT_TRUE(parseLayout(QString::fromStdString(nestedLayout(64)), &error)) << error.toStdString();
}

TEST(LayoutParser, TakesSpacesAroundColonsAndEqualSignsOrNone)
{
    QString error;
    // Covers a tab after object, a space before the colon but none after it, a CRLF line end, no
    // spaces around one '=', and a tab before the other.
    const auto root = parseLayout(QString::fromUtf8("object\tProbe :TProbeForm\r\n  Font.Name='x'\n  Left\t=  -1\nend\n"), &error);
    ASSERT_TRUE(root) << error.toStdString();
    EXPECT_EQ(root->name, "Probe");
    EXPECT_EQ(root->className, "TProbeForm");
    ASSERT_EQ(root->properties.size(), 2u);
    EXPECT_EQ(root->properties[0].path, "Font.Name");
    EXPECT_EQ(root->properties[0].value.text, "x");
    EXPECT_EQ(root->properties[1].path, "Left");
    EXPECT_EQ(root->properties[1].value.integer, -1);
}

TEST(LayoutParser, RejectsMalformedText)
{
    // One level past the limit. The far deeper text must be refused in the same way, with the same
    // error prefix.
    const std::string tooDeep = nestedLayout(65);
    const std::string farTooDeep = nestedLayout(200000); // was more calls than the stack holds
    // Each text breaks one rule: empty input, missing colon, missing end, an extra end, missing
    // '=', an unclosed string, two strings, junk after a number, a leading plus, a trailing set
    // comma, an unclosed set, a missing value, too much depth, no space after object, a token
    // after the class, a missing class or name, a non-ASCII name, empty path parts, and a doubled
    // '='.
    const char *const cases[] = {
        "",
        "object Form1 TForm1\nend",
        "object Form1: TForm1\n  Left = 1\n",
        "object Form1: TForm1\nend\nend",
        "object Form1: TForm1\n  Left 1\nend",
        "object Form1: TForm1\n  Caption = 'open\nend",
        "object Form1: TForm1\n  Caption = 'a' 'b'\nend",
        "object Form1: TForm1\n  Left = 1x\nend",
        "object Form1: TForm1\n  Left = +1\nend",
        "object Form1: TForm1\n  Font.Style = [fsBold,]\nend",
        "object Form1: TForm1\n  Font.Style = [fsBold\nend",
        "object Form1: TForm1\n  Left =\nend",
        tooDeep.c_str(),
        farTooDeep.c_str(),
        "objectForm1: TForm1\nend",
        "object Form1: TForm1 x\nend",
        "object Form1:\nend",
        "object : TForm1\nend",
        "object Fórm1: TForm1\nend",
        "object Form1: TForm1\n  Font..Name = 'a'\nend",
        "object Form1: TForm1\n  Font. = 'a'\nend",
        "object Form1: TForm1\n  .Left = 1\nend",
        "object Form1: TForm1\n  Left == 1\nend",
    };
    for (const char *text : cases) {
        // The trace is cut to 200 characters because the deepest case runs to millions of
        // characters.
        SCOPED_TRACE(std::string(text).substr(0, 200));
        QString error;
        EXPECT_FALSE(parseLayout(QString::fromUtf8(text), &error));
        // Every refusal must also fill the error, starting with "layout line".
        EXPECT_TRUE(error.startsWith("layout line")) << error.toStdString();
    }
}

TEST(LayoutReader, AppliesPropertiesCreatesComponentsAndBindsByName)
{
    auto form = std::make_unique<TProbeForm>();
    QString error;
    // The dereference relies on the parse succeeding. One error string serves both the parse and
    // the build, so either step's message is printed.
    ASSERT_TRUE(form->buildFromLayout(*parseLayout(QString::fromUtf8(goodLayout), &error), &error))
        << error.toStdString();
    EXPECT_EQ(form->objectName(), "Probe");
    EXPECT_EQ(form->Caption(), QString::fromUtf8("It's Čeština"));
    EXPECT_EQ(form->pos(), QPoint(-5, 7));
    // Color is applied to the palette's Window role, converted through Graphics::toQColor.
    EXPECT_EQ(form->palette().color(QPalette::Window), Graphics::toQColor(Graphics::clBtnFace));
    EXPECT_EQ(form->Font()->Style(), Graphics::TFontStyles(Graphics::fsBold | Graphics::fsItalic));

    ASSERT_NE(form->Caption1, nullptr);
    EXPECT_EQ(form->Caption1->objectName(), "Caption1");
    EXPECT_EQ(form->Caption1->pos(), QPoint(3, 4));
    EXPECT_EQ(form->Caption1->Font()->Name(), "Calibri");
    EXPECT_EQ(form->Caption1->Font()->Height(), -20);
    EXPECT_FALSE(form->Caption1->ParentFont());
    // Font.Height -20 becomes pixel size 20: the pixel size is the height's magnitude.
    EXPECT_EQ(form->Caption1->font().pixelSize(), 20);
    // A label with ParentFont left alone takes the form's font.
    const auto *unbound = form->clientArea()->findChild<TLabel *>("Unbound");
    ASSERT_NE(unbound, nullptr);
    // The form's bold Font.Style reaches this label.
    EXPECT_TRUE(unbound->font().bold());

    ASSERT_NE(form->Ticker, nullptr);
    // The timer is parented to the form itself, unlike labels, which go into the client area.
    EXPECT_EQ(form->Ticker->parent(), form.get());

    // Building only binds OnCreate and does not call it, so the count is still zero until the
    // handler is invoked by hand.
    EXPECT_EQ(form->created, 0);
    form->OnCreate()(form.get());
    EXPECT_EQ(form->created, 1);
    form->Ticker->OnTimer()(form->Ticker);
    EXPECT_EQ(form->ticks, 1);
    // Bound, the timer runs: the event loop delivers its ticks.
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->ticks > 1; }, 10000));
}

// A height's magnitude is its pixel size. -2147483648 has no positive int counterpart, so it is
// expected to give 2147483647.
TEST(LayoutReader, AFontHeightOfAnyIntGivesItsPixelSize)
{
    const std::pair<const char *, int> cases[] = {
        {"-20", 20}, {"20", 20}, {"-2147483648", 2147483647}, {"2147483647", 2147483647},
    };
    for (const auto &[height, pixels] : cases) {
        SCOPED_TRACE(height);
        auto form = std::make_unique<TProbeForm>();
        QString error;
        const auto layout = parseLayout(QStringLiteral("object P: TProbeForm\n  Font.Height = %1\nend\n").arg(height), &error);
        ASSERT_TRUE(layout && form->buildFromLayout(*layout, &error)) << error.toStdString();
        EXPECT_EQ(form->font().pixelSize(), pixels);
    }
}

// Every layout here parses but fails when applied to the form. The error only has to contain the
// given phrase.
TEST(LayoutReader, RejectsWhatDoesNotFitTheForm)
{
    struct Case
    {
        const char *body;
        const char *error;
    };
    // The cases cover an unknown property, a string given for an int, values beyond 32-bit int in
    // either direction, a child's out-of-range Height, an unknown colour or style name, a boolean
    // font height, a path into a non-object property, a missing method, a method of the wrong
    // signature, an unregistered class, a field of another type, and a label given children.
    const Case cases[] = {
        {"  Lefty = 1\n", "no property Lefty"},
        {"  Left = 'one'\n", "bad value for Left"},
        {"  Left = 4294967488\n", "bad value for Left"},
        {"  Top = -2147483649\n", "bad value for Top"},
        {"  object Caption1: TLabel\n    Height = 121474836479\n  end\n", "bad value for Height"},
        {"  Color = clPurple\n", "bad value for Color"},
        {"  Font.Style = [fsBlinking]\n", "bad value for Font.Style"},
        {"  Font.Height = True\n", "bad value for Font.Height"},
        {"  Caption.Length = 1\n", "no object property Caption"},
        {"  OnCreate = NoSuchMethod\n", "bad value for OnCreate"},
        {"  OnCreate = NotAHandler\n", "bad value for OnCreate"},
        {"  object X: TButton\n  end\n", "unknown class TButton"},
        {"  object Ticker: TLabel\n  end\n", "field Ticker does not fit a TLabel"},
        {"  object L: TLabel\n    object M: TLabel\n    end\n  end\n", "L cannot hold components"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body);
        // A fresh form for each case keeps a partly applied build from carrying into the next
        // case.
        auto form = std::make_unique<TProbeForm>();
        QString error;
        // The body goes between the root header and its end, so each body line brings its own
        // newline.
        const auto layout = parseLayout(QStringLiteral("object P: TProbeForm\n%1end\n").arg(QString::fromUtf8(c.body)), &error);
        ASSERT_TRUE(layout) << error.toStdString();
        EXPECT_FALSE(form->buildFromLayout(*layout, &error));
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.error))) << error.toStdString();
    }
}

TEST(LayoutReader, RejectsTheLayoutOfAnotherClass)
{
    auto form = std::make_unique<TProbeForm>();
    QString error;
    // The layout's root class TForm1 differs from the form's class, so the build must fail.
    const auto layout = parseLayout("object Form1: TForm1\nend\n", &error);
    ASSERT_TRUE(layout);
    EXPECT_FALSE(form->buildFromLayout(*layout, &error));
    EXPECT_TRUE(error.contains("layout of TForm1")) << error.toStdString();
    // Asked through TProbeForm's meta-object, readClassLayout finds no stored layout for the class
    // and reports it.
    EXPECT_FALSE(readClassLayout(TProbeForm::staticMetaObject, &error));
    EXPECT_TRUE(error.contains("names no layout")) << error.toStdString();
}

} // namespace

#include "test_layout.moc"
