// The text box: focus and commit events, editing and navigation keys, selection by Shift and
// by the mouse, word moves, the clipboard and its shortcuts, the filter, password dots,
// horizontal scrolling (also of a hostile paste and of a replaced text), the context menu and
// lifetimes, driven through the test host with the real built-in style.

#include "ControlsTest.h"

#include "controls/TwzTextBox.h"
#include "graphics/TwzBrush.h"
#include "graphics/TwzFont.h"
#include "graphics/TwzPosition.h"
#include "platform/rtl/ClassInfo.h"
#include "platform/rtl/Streams.h"
#include "platform/ui/PopupMenu.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace controlstest;
using platform::ui::ShiftFlag;
namespace vk = platform::ui::vk;

namespace {

/// Records the three change events of the boxes bound to it, in order.
class TEditLog : public rtl::TComponent {
    RTL_CLASS(TEditLog, rtl::TComponent)
public:
    using rtl::TComponent::TComponent;

    // Each handler appends one fixed name, so the vector keeps the order in which the box raised
    // its events, and tests compare whole sequences such as tracking followed by typing.
    void Change(rtl::TObject*) { log.push_back("change"); }
    void Tracking(rtl::TObject*) { log.push_back("tracking"); }
    void Typing(rtl::TObject*) { log.push_back("typing"); }
    // Frees the box that raised the event from inside its own handler; the cast assumes the sender
    // is a component, which holds for every box bound through Box.
    void FreeSender(rtl::TObject* sender) { static_cast<rtl::TComponent*>(sender)->Free(); }

    // Counts exact matches anywhere in the log and gives 0 for an event that never fired; the int
    // result compares directly with the int literals in EXPECT_EQ.
    [[nodiscard]] int Count(const std::string& name) const
    {
        return static_cast<int>(std::count(log.begin(), log.end(), name));
    }

    // Public so a test can clear it between steps and look only at the events of the next action.
    std::vector<std::string> log;

protected:
    // The protected destructor keeps instances off the stack and away from plain delete; they end
    // through Free or their owner, here the form passed in SetUp.
    ~TEditLog() override = default;
};

} // namespace

RTL_IMPLEMENT_CLASS(TEditLog)

namespace {

class TextBoxTest : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        // Owned by the form, so the log lives as long as the form does and needs no explicit free.
        events = new TEditLog(form.get());
    }

    void TearDown() override
    {
        // Resets the fake popup chooser, because a chooser set by a test captures that test's
        // locals by reference and must not be called after they are gone.
        platform::ui::FakePopupMenu::SetChooser({});
        ControlsTest::TearDown();
    }

    /// A box at (10, 10), 120 x 21, holding `text`, its events logged.
    TwzTextBox* Box(const std::u16string& text = u"")
    {
        auto* box = Add<TwzTextBox>("Box", { 10, 10, 120, 21 });
        // The text is set before the handlers are bound, so any event raised by this first SetText
        // never reaches the log.
        box->SetText(text);
        box->OnChange.Bind<&TEditLog::Change>(events);
        box->OnChangeTracking.Bind<&TEditLog::Tracking>(events);
        box->OnTyping.Bind<&TEditLog::Typing>(events);
        return box;
    }

    void Key(uint16_t key, platform::ui::ShiftState shift = {}) { scene->InjectKey(key, shift); }
    void Type(std::u16string_view text, platform::ui::ShiftState shift = {})
    {
        scene->InjectText(text, shift);
    }
    // Sends the letter as typed text with Ctrl held, so shortcuts take the same path as typing;
    // the filter test relies on this when Ctrl+C and Ctrl+X are dropped as characters.
    void Ctrl(char16_t letter) { Type(std::u16string(1, letter), { ShiftFlag::Ctrl }); }
    platform::ui::Clipboard& Clipboard() { return app->GetClipboard(); }
    /// A point of the box's content at the caret position `position`, in scene coordinates.
    TwzPoint At(TwzTextBox& box, int32_t position)
    {
        // GetCharX gives the caret position's x in box coordinates; y 10 lies inside the 21-high
        // box, and LocalToAbsolute turns the point into scene coordinates for the injected mouse
        // events.
        return box.LocalToAbsolute({ box.GetCharX(position), 10 });
    }

    TEditLog* events = nullptr;
};

} // namespace

TEST_F(TextBoxTest, DefaultsAndPublishedNames)
{
    // Created with no owner, the box is released by TOwned at the end of the test and never joins
    // the form's scene.
    rtl::TOwned<TwzTextBox> box(new TwzTextBox(nullptr));
    EXPECT_EQ(box->GetWidth(), 100);
    EXPECT_EQ(box->GetHeight(), 21);
    EXPECT_TRUE(box->GetCanFocused());
    EXPECT_EQ(box->GetCursor(), -4);
    EXPECT_EQ(box->GetTextAlign(), wzTextAlignNear);
    EXPECT_EQ(box->GetFontFill()->GetSolidColor(), 0xFF000000u);
    EXPECT_EQ(box->GetSelectionFill()->GetSolidColor(), 0x802A8ADFu);
    // FirstVisible counts from 1: the value 1 means the line is shown from its first character;
    // later tests index the text with first - 1.
    EXPECT_EQ(box->GetFirstVisible(), 1);
    // Each name has to be found in the class info; the name streamed after a failed check shows
    // which one is missing.
    for (const char* name : { "Text", "Font", "TextAlign", "Password", "ReadOnly", "Resource", "TabOrder",
             "CanFocused", "BindingSource", "Cursor" })
        EXPECT_NE(box->ClassInfo().FindProp(name), nullptr) << name;
    for (const char* name : { "OnChange", "OnChangeTracking", "OnTyping" })
        EXPECT_NE(box->ClassInfo().FindEvent(name), nullptr) << name;
    for (const char* name : { "TwzTextBox", "TwzRoundTextBox", "TwzHudTextBox", "TwzHudRoundTextBox" })
        EXPECT_NE(rtl::FindClass(name), nullptr) << name;
}

TEST_F(TextBoxTest, FocusSelectsAllAndOnlyAChangedTextIsCommitted)
{
    TwzTextBox* box = Box(u"abc");
    box->FocusObject();
    EXPECT_EQ(box->GetSelStart(), 0);
    EXPECT_EQ(box->GetSelLength(), 3);
    EXPECT_EQ(box->GetCaretPosition(), 3);
    // Focusing may already have logged something, so the log is emptied to see only what Enter and
    // typing raise.
    events->log.clear();

    Key(vk::kReturn);
    EXPECT_TRUE(events->log.empty()) << "Enter without an edit commits nothing";

    Type(u"x");
    EXPECT_EQ(box->GetText(), u"x") << "typing replaces the selection";
    // One typed character raises tracking first and typing second, and no change until a commit.
    EXPECT_EQ((std::vector<std::string> { "tracking", "typing" }), events->log);
    Key(vk::kReturn);
    // Both Enter presses commit, since a commit does not clear the modified flag.
    Key(vk::kReturn);
    EXPECT_EQ(events->Count("change"), 2) << "the modified flag stays until the next focus";

    // Leaving commits too; coming back clears the flag.
    scene->SetFocused(nullptr);
    // Leaving the box commits a third time because the flag is still set from the typed x.
    EXPECT_EQ(events->Count("change"), 3);
    box->FocusObject();
    // Focusing again cleared the flag, so this Enter commits nothing and the count stays at 3.
    Key(vk::kReturn);
    EXPECT_EQ(events->Count("change"), 3);
}

TEST_F(TextBoxTest, EditingAndNavigationKeys)
{
    // Each case gives the starting text, the keys pressed in order, text typed afterwards, and the
    // expected text and caret position.
    struct Case {
        const char* name;
        std::u16string text;
        std::vector<std::pair<uint16_t, platform::ui::ShiftState>> keys;
        std::u16string typed;
        std::u16string expected;
        int32_t caret;
    };
    const platform::ui::ShiftState none {};
    const platform::ui::ShiftState ctrl { ShiftFlag::Ctrl };
    // Worked case: in "abc", Home puts the caret at 0, two Right presses take it to 2 and Left
    // back to 1, so "-" goes in at 1, giving "a-bc" with the caret at 2. For "a\r\nb" the caret
    // places are 0, 1, 3 and 4, never 2 between CR and LF.
    const std::vector<Case> cases = {
        { "Home then typing inserts at the start", u"abc", { { vk::kHome, none } }, u"X", u"Xabc", 1 },
        { "End then Backspace removes the last", u"abc", { { vk::kEnd, none }, { vk::kBack, none } }, u"",
            u"ab", 2 },
        { "Delete removes after the caret", u"abc", { { vk::kHome, none }, { vk::kDelete, none } }, u"",
            u"bc", 0 },
        { "Delete at the end removes nothing", u"abc", { { vk::kEnd, none }, { vk::kDelete, none } }, u"",
            u"abc", 3 },
        { "Left and Right step one", u"abc",
            { { vk::kHome, none }, { vk::kRight, none }, { vk::kRight, none }, { vk::kLeft, none } }, u"-",
            u"a-bc", 2 },
        { "Ctrl+Right stops at the next word", u"ab cd ef", { { vk::kHome, none }, { vk::kRight, ctrl } },
            u"", u"ab cd ef", 3 },
        { "Ctrl+Right in the last word goes to the end", u"ab cd",
            { { vk::kHome, none }, { vk::kRight, ctrl }, { vk::kRight, ctrl } }, u"", u"ab cd", 5 },
        { "Ctrl+Left goes to the start of the word", u"ab cd", { { vk::kEnd, none }, { vk::kLeft, ctrl } },
            u"", u"ab cd", 3 },
        { "Ctrl+Left from a word start goes to the previous word", u"ab cd",
            { { vk::kEnd, none }, { vk::kLeft, ctrl }, { vk::kLeft, ctrl } }, u"", u"ab cd", 0 },
        { "Caret positions stay in the text", u"ab",
            { { vk::kHome, none }, { vk::kLeft, none }, { vk::kBack, none } }, u"", u"ab", 0 },
        { "Control characters are not typed", u"", {}, u"\x01\t\x1f", u"", 0 },
        { "Right steps over a CR LF pair", u"a\r\nb",
            { { vk::kHome, none }, { vk::kRight, none }, { vk::kRight, none } }, u"", u"a\r\nb", 3 },
        { "Left steps over a CR LF pair", u"a\r\nb",
            { { vk::kEnd, none }, { vk::kLeft, none }, { vk::kLeft, none } }, u"", u"a\r\nb", 1 },
        { "Backspace removes a CR LF pair whole", u"a\r\nb",
            { { vk::kEnd, none }, { vk::kLeft, none }, { vk::kBack, none } }, u"", u"ab", 1 },
        { "Delete removes a CR LF pair whole", u"a\r\nb",
            { { vk::kHome, none }, { vk::kRight, none }, { vk::kDelete, none } }, u"", u"ab", 1 },
    };
    // Every case gets a fresh box; focusing selects all, which is why most key lists open with
    // Home or End.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TwzTextBox* box = Box(c.text);
        box->FocusObject();
        for (const auto& [key, shift] : c.keys)
            Key(key, shift);
        Type(c.typed);
        EXPECT_EQ(box->GetText(), c.expected);
        EXPECT_EQ(box->GetCaretPosition(), c.caret);
        // Freeing each box keeps boxes from piling up on the form, since every Box call adds
        // another at the same place.
        box->Free();
    }
}

TEST_F(TextBoxTest, ShiftNavigationKeepsTheFixedEnd)
{
    TwzTextBox* box = Box(u"abcd");
    box->FocusObject();
    // Focus left the caret at 4 with the anchor at 0; Shift+Left moves only the caret end to 3, so
    // the selection becomes 0 to 3, "abc".
    Key(vk::kLeft, { ShiftFlag::Shift });
    EXPECT_EQ(box->GetSelStart(), 0);
    EXPECT_EQ(box->GetSelLength(), 3) << "all but the last character stay selected";
    EXPECT_EQ(box->GetSelText(), u"abc");

    Key(vk::kHome);
    // Home dropped the selection; two Shift+Right presses from 0 select "ab", and Shift+End then
    // stretches it to the end, 4.
    Key(vk::kRight, { ShiftFlag::Shift });
    Key(vk::kRight, { ShiftFlag::Shift });
    EXPECT_EQ(box->GetSelText(), u"ab");
    Key(vk::kEnd, { ShiftFlag::Shift });
    EXPECT_EQ(box->GetSelText(), u"abcd");
    Key(vk::kLeft);
    EXPECT_EQ(box->GetSelLength(), 0) << "a move without Shift drops the selection";
}

// A character outside the basic plane is two UTF-16 units; no caret place, deletion, selection
// or insertion ever keeps one without the other.
TEST_F(TextBoxTest, ACharacterOfTwoUnitsIsNeverSplit)
{
    // The emoji takes two UTF-16 units, so in "a" + smile the caret places are 0, 1 and 3.
    const std::u16string smile = u"\U0001F600";
    const platform::ui::ShiftState none {};
    const platform::ui::ShiftState shift { ShiftFlag::Shift };
    struct Case {
        const char* name;
        std::u16string text;
        std::vector<std::pair<uint16_t, platform::ui::ShiftState>> keys;
        std::u16string expected;
        int32_t caret;
        std::u16string selected;
    };
    // The last case presses no key first: the select-all of focusing spans 0 to 3, and Shift+Left
    // moves its end back over the whole character to 1, leaving "a".
    const std::vector<Case> cases = {
        { "End then Backspace removes the whole character", u"a" + smile,
            { { vk::kEnd, none }, { vk::kBack, none } }, u"a", 1, u"" },
        { "Delete removes the whole character", smile + u"b", { { vk::kHome, none }, { vk::kDelete, none } },
            u"b", 0, u"" },
        { "Left steps over the character", u"a" + smile, { { vk::kEnd, none }, { vk::kLeft, none } },
            u"a" + smile, 1, u"" },
        { "Right steps over the character", smile + u"b", { { vk::kHome, none }, { vk::kRight, none } },
            smile + u"b", 2, u"" },
        { "Shift+Left selects the whole character", u"a" + smile,
            { { vk::kEnd, none }, { vk::kLeft, shift } }, u"a" + smile, 1, smile },
        { "Shift+Right selects the whole character", smile + u"b",
            { { vk::kHome, none }, { vk::kRight, shift } }, smile + u"b", 2, smile },
        { "Shift+Left after selecting all leaves it out whole", u"a" + smile, { { vk::kLeft, shift } },
            u"a" + smile, 1, u"a" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TwzTextBox* box = Box(c.text);
        box->FocusObject();
        for (const auto& [key, state] : c.keys)
            Key(key, state);
        EXPECT_EQ(box->GetText(), c.expected);
        EXPECT_EQ(box->GetCaretPosition(), c.caret);
        EXPECT_EQ(box->GetSelText(), c.selected);
        box->Free();
    }

    // Typed, the two units arrive one by one and go in together; a half alone is dropped.
    TwzTextBox* box = Box(u"ab");
    box->FocusObject();
    Key(vk::kHome);
    // Home then Right puts the caret at 1, between a and b, where the two units are inserted
    // together, leaving the caret at 3.
    Key(vk::kRight);
    events->log.clear();
    Type(smile);
    EXPECT_EQ(box->GetText(), u"a" + smile + u"b");
    EXPECT_EQ(box->GetCaretPosition(), 3);
    EXPECT_EQ(events->Count("tracking"), 1) << "one change for the character, none for a half";
    // A lone high half, then x, then a lone low half: both halves are dropped and only x goes in
    // at 3, giving "a" + smile + "xb".
    Type(std::u16string(1, u'\xD83D') + u"x" + std::u16string(1, u'\xDE00'));
    EXPECT_EQ(box->GetText(), u"a" + smile + u"xb");

    // The mouse: a press in the character's right half places the caret after it; a drag past
    // the right edge moves on by the whole character.
    box->SetText(u"a" + smile + smile);
    // In "a" + smile + smile, positions 1 and 3 bound the first emoji; a point at three quarters
    // of its width maps to 3, at one quarter to 1.
    const float left = box->GetCharX(1);
    const float right = box->GetCharX(3);
    ASSERT_GT(right, left);
    EXPECT_EQ(box->GetPositionAt(left + (right - left) * 0.75f), 3);
    EXPECT_EQ(box->GetPositionAt(left + (right - left) * 0.25f), 1);
    scene->InjectMouseDown(At(*box, 1));
    // The drag ends 0.6 of the way across the character, past its middle, so the selection grows
    // from 1 to 3 and covers the character whole.
    scene->InjectMouseMove(box->LocalToAbsolute({ left + (right - left) * 0.6f, 10 }));
    EXPECT_EQ(box->GetSelText(), smile);
    scene->InjectMouseUp(At(*box, 1));

    // A selection set by code covers whole characters too.
    box->SetSelStart(2);
    EXPECT_EQ(box->GetSelStart(), 1);
    box->SetSelLength(1);
    EXPECT_EQ(box->GetSelText(), smile);
    // Typing replaces the selected first emoji, so "a" + smile + smile becomes "az" + smile.
    Type(u"z");
    EXPECT_EQ(box->GetText(), u"az" + smile);
}

TEST_F(TextBoxTest, TrackingAndTypingEventsFollowTheirSources)
{
    TwzTextBox* box = Box(u"ab");
    box->FocusObject();
    Key(vk::kHome);
    events->log.clear();

    // At position 0 Backspace removes nothing: typing is still raised for the key, but tracking is
    // not, as the text did not change.
    Key(vk::kBack);
    EXPECT_EQ((std::vector<std::string> { "typing" }), events->log) << "nothing removed: typing, no tracking";

    events->log.clear();
    // Text set by code raises tracking but not typing; the same text set again raises nothing, so
    // the log keeps one entry.
    box->SetText(u"from code");
    EXPECT_EQ((std::vector<std::string> { "tracking" }), events->log);
    box->SetText(u"from code");
    EXPECT_EQ(events->log.size(), 1u) << "the same text again changes nothing";

    // A selection removed by Delete is no keyboard edit of one character: no typing.
    events->log.clear();
    // Delete on a selection removes all of it and raises tracking only, as shown by the expected
    // log.
    box->SelectAll();
    Key(vk::kDelete);
    EXPECT_EQ(box->GetText(), u"");
    EXPECT_EQ((std::vector<std::string> { "tracking" }), events->log);
}

TEST_F(TextBoxTest, ClipboardShortcutsAndKeys)
{
    TwzTextBox* box = Box(u"hello world");
    box->FocusObject();
    // Focusing selected all, so Ctrl+C copies the whole text.
    Ctrl(u'c');
    EXPECT_EQ(Clipboard().GetText(), u"hello world");

    Key(vk::kHome);
    // Five Shift+Right presses from 0 select "hello", which Ctrl+X moves to the clipboard, leaving
    // " world".
    for (int i = 0; i < 5; ++i)
        Key(vk::kRight, { ShiftFlag::Shift });
    Ctrl(u'x');
    EXPECT_EQ(box->GetText(), u" world");
    EXPECT_EQ(Clipboard().GetText(), u"hello");

    Key(vk::kEnd);
    events->log.clear();
    // An upper-case V works like the lower-case one; the paste lands at the end, so the caret goes
    // to 6 + 5 = 11.
    Ctrl(u'V');
    EXPECT_EQ(box->GetText(), u" worldhello");
    EXPECT_EQ(box->GetCaretPosition(), 11);
    EXPECT_EQ(events->Count("typing"), 1) << "Ctrl+V is a keyboard edit";

    Clipboard().SetText(u"[ins]");
    Key(vk::kHome);
    Key(vk::kInsert, { ShiftFlag::Shift });
    EXPECT_EQ(box->GetText(), u"[ins] worldhello");

    Key(vk::kHome);
    Key(vk::kRight, { ShiftFlag::Shift });
    // Shift+Right from Home selects "[" and Ctrl+Insert copies it; Shift+Backspace then cuts that
    // selection.
    Key(vk::kInsert, { ShiftFlag::Ctrl });
    EXPECT_EQ(Clipboard().GetText(), u"[");
    Key(vk::kBack, { ShiftFlag::Shift });
    EXPECT_EQ(box->GetText(), u"ins] worldhello") << "Shift+Backspace cuts a selection";

    box->SetReadOnly(true);
    Clipboard().SetText(u"zz");
    // With ReadOnly set, paste, cut and typing all leave the text as it was, while Ctrl+X still
    // puts the selected text on the clipboard.
    Ctrl(u'v');
    box->SelectAll();
    Ctrl(u'x');
    Type(u"q");
    EXPECT_EQ(box->GetText(), u"ins] worldhello") << "read-only refuses every edit";
    EXPECT_EQ(Clipboard().GetText(), u"ins] worldhello") << "but still copies";
}

TEST_F(TextBoxTest, TheFilterDropsTypedCharactersAndShortcutLetters)
{
    TwzTextBox* box = Box(u"12");
    box->SetFilter(u"0123456789");
    box->FocusObject();
    Key(vk::kEnd);
    // The filter holds only digits, so the a of "3a4" is dropped and "12" becomes "1234".
    Type(u"3a4");
    EXPECT_EQ(box->GetText(), u"1234");

    box->SelectAll();
    Clipboard().SetText(u"before");
    // Sent as typed text through the Ctrl helper, the letters c and x fail the filter and are
    // dropped before they act, so the clipboard keeps "before".
    Ctrl(u'c');
    Ctrl(u'x');
    EXPECT_EQ(Clipboard().GetText(), u"before") << "Ctrl+C and Ctrl+X are filtered out";
    EXPECT_EQ(box->GetText(), u"1234");

    Key(vk::kInsert, { ShiftFlag::Ctrl });
    EXPECT_EQ(Clipboard().GetText(), u"1234") << "Ctrl+Insert is a key, not a character";
    Clipboard().SetText(u"abc");
    // Shift+Insert is a key, and the pasted "abc" replaces the selected "1234" even though no
    // letter passes the filter.
    Key(vk::kInsert, { ShiftFlag::Shift });
    EXPECT_EQ(box->GetText(), u"abc") << "pasted text is not filtered";
}

TEST_F(TextBoxTest, MousePlacesTheCaretDragsSelectAndDoubleClickSelectsAll)
{
    TwzTextBox* box = Box(u"abcdef");
    const TwzPoint at2 = At(*box, 2);
    // No focus call comes first here; the press itself puts the caret at 2 with nothing selected.
    scene->InjectMouseDown(at2);
    EXPECT_EQ(box->GetCaretPosition(), 2);
    EXPECT_EQ(box->GetSelLength(), 0) << "the press replaces the selection focusing made";
    scene->InjectMouseMove(At(*box, 5));
    EXPECT_EQ(box->GetSelText(), u"cde");
    // The anchor stays at 2: a drag to 5 selects "cde" and a drag back to 1 selects "b".
    scene->InjectMouseMove(At(*box, 1));
    EXPECT_EQ(box->GetSelText(), u"b");
    scene->InjectMouseUp(At(*box, 1));
    // After the release a move selects nothing more, so "b" stays.
    scene->InjectMouseMove(At(*box, 4));
    EXPECT_EQ(box->GetSelText(), u"b") << "no selection without a press";

    // A point just right of a character's middle belongs to the next position.
    const float left = box->GetCharX(3);
    const float right = box->GetCharX(4);
    EXPECT_EQ(box->GetPositionAt(left + (right - left) * 0.25f), 3);
    EXPECT_EQ(box->GetPositionAt(left + (right - left) * 0.75f), 4);
    // Positions are clamped to the text: far left gives 0 and far right gives 6, the length of
    // "abcdef".
    EXPECT_EQ(box->GetPositionAt(-50), 0);
    EXPECT_EQ(box->GetPositionAt(5000), 6);

    scene->InjectClick(At(*box, 3));
    EXPECT_EQ(box->GetCaretPosition(), 3);
    // A press flagged as a double click selects all six characters and leaves the caret at 6.
    scene->InjectMouseDown(At(*box, 1), TMouseButton::Left, { ShiftFlag::Left, ShiftFlag::Double });
    scene->InjectMouseUp(At(*box, 1));
    EXPECT_EQ(box->GetSelLength(), 6);
    EXPECT_EQ(box->GetCaretPosition(), 6) << "the double click does not move the caret before selecting";
}

TEST_F(TextBoxTest, AWideTextScrollsTheCaretIntoView)
{
    TwzTextBox* box = Box(u"the quick brown fox jumps over the lazy dog again and again");
    box->FocusObject();
    const TwzRect content = box->ContentRect();
    // End scrolls the line: the first visible character moves past 1 and the caret x stays inside
    // the content, with half a unit allowed for rounding.
    Key(vk::kEnd);
    EXPECT_GT(box->GetFirstVisible(), 1);
    EXPECT_LE(box->GetCharX(box->GetCaretPosition()), content.Right + 0.5f);
    // One character further left would no longer fit: the caret is the right-most position.
    const int32_t first = box->GetFirstVisible();
    // first is counted from 1, so index first - 2 is the character just left of the visible part;
    // with it the text is wider than the content, so the line is scrolled no further than needed.
    const std::u16string shown = box->GetText().substr(static_cast<size_t>(first - 2));
    EXPECT_GT(box->TextWidth(shown), RectWidth(content));

    Key(vk::kHome);
    EXPECT_EQ(box->GetFirstVisible(), 1);
    // Home scrolls back, and position 0 lies on the content's left edge.
    EXPECT_EQ(box->GetCharX(0), content.Left);
}

TEST_F(TextBoxTest, AReplacedTextLeavesTheLineScrolledNoFurtherThanItNeeds)
{
    TwzTextBox* box = Box();
    struct Case {
        const char* name;
        std::function<void()> replace;
        const char16_t* text;
    };
    // Each starts from the wide text typed, the line scrolled to its end.
    const std::u16string wide = u"the quick brown fox jumps over the lazy dog again and again";
    // Each lambda captures by reference, so it acts on the box and the fixture's key helpers at
    // the time it runs.
    const Case cases[] = {
        { "a short text set by code", [&] { box->SetText(u"2048"); }, u"2048" },
        { "a shorter wide text set by code", [&] { box->SetText(wide.substr(0, 40)); },
            u"the quick brown fox jumps over the lazy " },
        { "Backspace at the end", [&] { Key(vk::kBack); },
            u"the quick brown fox jumps over the lazy dog again and agai" },
        { "Delete before the end",
            [&] {
                for (int i = 0; i < 4; ++i)
                    Key(vk::kLeft);
                Key(vk::kDelete);
            },
            u"the quick brown fox jumps over the lazy dog again and aain" },
        { "typing over the whole text",
            [&] {
                box->SelectAll();
                Type(u"x");
            },
            u"x" },
        { "Ctrl+X of the whole text",
            [&] {
                box->SelectAll();
                Ctrl(u'x');
            },
            u"" },
    };
    box->FocusObject();
    const float line = RectWidth(box->ContentRect());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from an empty text and types the wide one, which leaves the line
        // scrolled to its end.
        box->SetText(u"");
        Type(wide);
        ASSERT_GT(box->GetFirstVisible(), 1) << "the typing scrolled the line";
        c.replace();
        ASSERT_EQ(box->GetText(), c.text);
        // The text from the first visible character on fits, and the line shows as much of
        // it as fits: one character more on the left would not. So a text that fits whole is
        // shown from its start.
        const std::u16string_view text = box->GetText();
        const auto first = static_cast<size_t>(box->GetFirstVisible());
        ASSERT_GE(first, 1u);
        // For an empty text first stays 1, which is why the bound is at least 1; for "2048", which
        // fits whole, first has to be 1.
        ASSERT_LE(first, std::max<size_t>(text.size(), 1));
        EXPECT_LE(box->TextWidth(text.substr(first - 1)), line);
        if (first > 1) {
            EXPECT_GT(box->TextWidth(text.substr(first - 2)), line);
        }
        // The text the box reports as visible is exactly the tail from the first visible
        // character.
        EXPECT_EQ(box->VisibleText(), text.substr(first - 1));
    }
}

TEST_F(TextBoxTest, AHugePasteStaysBoundedAndEditable)
{
    TwzTextBox* box = Box();
    box->FocusObject();
    std::u16string huge(200000, u'w');
    // One space at index 100000 splits the text into two words, so Ctrl+Left from the end 200000
    // stops at 100001, the start of the second word.
    huge[100000] = u' ';
    Clipboard().SetText(huge);
    Ctrl(u'v');
    ASSERT_EQ(box->GetText().size(), huge.size());
    EXPECT_EQ(box->GetCaretPosition(), 200000);
    // Whatever the text length, the visible part stays at most 4096 units while the caret stays
    // inside the content.
    EXPECT_LE(box->VisibleText().size(), 4096u);
    EXPECT_LE(box->GetCharX(box->GetCaretPosition()), box->ContentRect().Right + 0.5f);
    Key(vk::kLeft, { ShiftFlag::Ctrl });
    EXPECT_EQ(box->GetCaretPosition(), 100001);
    Key(vk::kHome);
    EXPECT_EQ(box->GetFirstVisible(), 1);
    // Painting the box holding 200000 units must also complete.
    PaintAll();
}

TEST_F(TextBoxTest, PasswordDotsLineUpWithTheCaret)
{
    TwzTextBox* box = Box(u"abc");
    box->SetPassword(true);
    const TwzRect content = box->ContentRect();
    // In password mode every character takes the same pitch, so position 2 lies two pitches right
    // of the content's left edge.
    const float pitch = box->CharWidth();
    ASSERT_GT(pitch, 2);
    EXPECT_FLOAT_EQ(box->GetCharX(2), content.Left + 2 * pitch);
    EXPECT_FLOAT_EQ(box->TextWidth(u"anything"), pitch);

    // Three dots, one per character pitch, and nothing after them along the content's middle.
    box->GetFontFill()->SetSolidColor(0xFFFF0000);
    box->FocusObject();
    Key(vk::kEnd);
    PaintAll();
    const TwzPoint origin = box->LocalToAbsolute({ 0, 0 });
    // y is the content's vertical middle in scene pixels, the line the dots lie on.
    const int y = static_cast<int>(origin.Y + (content.Top + content.Bottom) / 2);
    auto redAt = [&](float localX) {
        const uint32_t p = Pixel(static_cast<int>(origin.X + localX), y);
        // Counts a pixel as red when its red channel is above 0x80 and its blue channel below
        // 0x60.
        return ((p >> 16) & 0xFF) > 0x80 && (p & 0xFF) < 0x60;
    };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // Samples the middle of each pitch cell: cells 0, 1 and 2 hold a dot, cell 3, after the
        // text, must not.
        EXPECT_EQ(redAt(content.Left + i * pitch + (pitch - 1) / 2), i < 3);
    }
    // The caret mark stands one unit left of the caret's x, in the text's colour.
    TwzVisualObject* mark = box->GetCaret();
    ASSERT_NE(mark, nullptr);
    EXPECT_TRUE(mark->GetVisible());
    // The caret mark sits at the caret x of position 3 less one, rounded to a whole unit, 2 wide
    // and 1.25 times the font size high.
    EXPECT_FLOAT_EQ(mark->GetPosition()->GetX(), std::nearbyint(box->GetCharX(3) - 1));
    EXPECT_FLOAT_EQ(mark->GetWidth(), 2);
    EXPECT_FLOAT_EQ(mark->GetHeight(), 1.25f * box->GetFont()->GetSize());

    // A long password scrolls like text: the caret stays inside and the dots start with the
    // first visible character.
    box->SetText(std::u16string(200, u'x'));
    Key(vk::kEnd);
    EXPECT_GT(box->GetFirstVisible(), 1);
    EXPECT_LE(box->GetCharX(200), content.Right + 0.5f);
    const int32_t shown = box->GetFirstVisible() + 5;
    // Five characters past the first visible one, a point one unit right of that position's x
    // still maps back to the same position.
    EXPECT_EQ(box->GetPositionAt(box->GetCharX(shown) + 1), shown);
}

TEST_F(TextBoxTest, TheContextMenuFollowsTheSelectionAndRunsItsCommandLater)
{
    TwzTextBox* box = Box(u"abc");
    box->FocusObject();
    std::vector<bool> enabled;
    // The chooser records each item's caption and enabled flag and picks Cut, just as the popup
    // would return a user's choice.
    platform::ui::FakePopupMenu::SetChooser([&](platform::ui::MenuItem& items, platform::ui::Point) {
        enabled.clear();
        std::vector<std::string> captions;
        for (const auto& item : items.Items()) {
            captions.push_back(item->Caption);
            enabled.push_back(item->Enabled);
        }
        EXPECT_EQ((std::vector<std::string> { "Cut", "Copy", "Paste", "Delete", "Select All" }), captions);
        return items.FindByCaption("Cut");
    });
    Clipboard().SetText(u"");
    scene->InjectClick(At(*box, 1), TMouseButton::Right);
    // The whole text is selected and the clipboard is empty, so Cut, Copy and Delete are on, Paste
    // is off, and so is Select All, with everything already selected.
    EXPECT_EQ((std::vector<bool> { true, true, false, true, false }), enabled);
    EXPECT_EQ(box->GetText(), u"abc") << "the command is posted";
    // The chosen command runs only when messages are processed, leaving the text empty and "abc"
    // on the clipboard.
    app->ProcessMessages();
    EXPECT_EQ(box->GetText(), u"");
    EXPECT_EQ(Clipboard().GetText(), u"abc");

    // A box freed before its posted command runs: the command does nothing.
    box->SetText(u"x");
    box->SelectAll();
    scene->InjectClick(At(*box, 0), TMouseButton::Right);
    // The box is freed while its Cut is still queued; afterwards the clipboard still holds "abc",
    // so the queued command did not run.
    box->Free();
    app->ProcessMessages();
    EXPECT_EQ(Clipboard().GetText(), u"abc");
}

TEST_F(TextBoxTest, AHandlerMayFreeTheBoxWhileItEdits)
{
    // which picks the event whose handler frees the box: 0 for tracking, 1 for typing, 2 for the
    // change committed by Enter.
    for (int which = 0; which < 3; ++which) {
        SCOPED_TRACE(which);
        TwzTextBox* box = Box(u"abc");
        box->FocusObject();
        // The watch turns false once the box is freed, so the test checks that the freeing handler
        // ran and the remaining typing and Enter handling went on without the box.
        rtl::Watch<TwzTextBox> watch(box);
        if (which == 0)
            box->OnChangeTracking.Bind<&TEditLog::FreeSender>(events);
        else if (which == 1)
            box->OnTyping.Bind<&TEditLog::FreeSender>(events);
        else
            box->OnChange.Bind<&TEditLog::FreeSender>(events);
        Type(u"z");
        Key(vk::kReturn);
        EXPECT_FALSE(watch);
    }
}

TEST_F(TextBoxTest, StreamsItsTextAndSettings)
{
    TwzTextBox* box = Box(u"stored");
    box->SetPassword(true);
    box->SetTextAlign(wzTextAlignFar);
    // 100 is the default width, so setting it explicitly still leaves Width out of the stream.
    box->SetWidth(100);
    rtl::TMemoryStream stream;
    box->SaveObjectAsText(stream);
    const std::string text(stream.Bytes().begin(), stream.Bytes().end());
    EXPECT_NE(text.find("Password = True"), std::string::npos) << text;
    EXPECT_EQ(text.find("Width"), std::string::npos) << "the default size is not written: " << text;
    stream.SetPosition(0);
    // The object read back from the same stream is owned by TOwned and must be a text box with the
    // stored text, password flag and alignment.
    rtl::TOwned<TwzObject> copy(Create2DObjectFromTextStream(form.get(), stream));
    auto* read = dynamic_cast<TwzTextBox*>(copy.get());
    ASSERT_NE(read, nullptr) << text;
    EXPECT_EQ(read->GetText(), u"stored");
    EXPECT_TRUE(read->GetPassword());
    EXPECT_EQ(read->GetTextAlign(), wzTextAlignFar);
}

TEST_F(TextBoxTest, ExtremeSelectionsFromCodeStayInsideTheText)
{
    TwzTextBox* box = Box(u"abc");
    box->FocusObject();
    // Lengths run from INT32_MIN to INT32_MAX; the selection from 1 has to stay within the three
    // characters, and painting has to cope with it.
    for (const int32_t length : { INT32_MIN, INT32_MAX, -1000, 1000 }) {
        SCOPED_TRACE(length);
        box->SetSelStart(1);
        box->SetSelLength(length);
        EXPECT_LE(box->GetSelText().size(), 3u);
        PaintAll();
        Key(vk::kRight, { ShiftFlag::Shift });
        Type(u"z");
        // One typed z can at most add one character to "abc", so the length stays at 4 or less;
        // the text is reset for the next length.
        EXPECT_LE(box->GetText().size(), 4u);
        box->SetText(u"abc");
    }
}
