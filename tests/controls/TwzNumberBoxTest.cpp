// Number and spin boxes: the value's limits and text, committing typed text in a comma
// locale, dragging to change, the arrow keys, a value replacing a long typed text, the spin
// buttons of a style, and streaming.

#include "ControlsTest.h"

#include "controls/TwzButtons.h"
#include "controls/TwzNumberBox.h"
#include "platform/rtl/ClassInfo.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Text.h"
#include "platform/ui/Locale.h"
#include "ui2d/TwzContent.h"
#include "ui2d/TwzResources.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace controlstest;
using platform::ui::ShiftFlag;
namespace vk = platform::ui::vk;

namespace {

/// Counts the change events and the text tracking of the boxes bound to it.
class TNumberLog : public rtl::TComponent {
    RTL_CLASS(TNumberLog, rtl::TComponent)
public:
    using rtl::TComponent::TComponent;

    // Bound to OnChange by Number, so it counts commits: typed text with Enter, the end of a drag,
    // or a direct Change call.
    void Change(rtl::TObject*) { ++changes; }
    // Bound to OnChangeTracking by Number; no test here expects a nonzero count.
    void Tracking(rtl::TObject*) { ++trackings; }

    int changes = 0;
    int trackings = 0;

protected:
    // The destructor is protected, so a log can be neither deleted directly nor put on the stack;
    // SetUp gives it the form as owner.
    ~TNumberLog() override = default;
};

} // namespace

RTL_IMPLEMENT_CLASS(TNumberLog)

namespace {

class NumberBoxTest : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        // A comma separator makes every shown and parsed number in these tests use ",", so "." is
        // rejected as a separator.
        events = new TNumberLog(form.get());
        platform::ui::SetUserDecimalSeparator(",");
    }

    void TearDown() override
    {
        // Undoes the separator set in SetUp before the base teardown runs.
        platform::ui::SetUserDecimalSeparator("");
        ControlsTest::TearDown();
    }

    // Each box gets a unique name and sits 25 units below the previous one: the first at y 35, the
    // second at 60, with height 21 leaving a gap of 4. Min is set before Max; when Min ends up
    // above Max, the value is raised to Min, as the first test shows.
    template <class T> T* Number(float min = 0, float max = 10)
    {
        auto* box = Add<T>("Number" + std::to_string(++m_boxes), { 10, 10 + 25.0f * m_boxes, 100, 21 });
        box->SetMin(min);
        box->SetMax(max);
        // box has the dependent type T*, so the `template` keyword is required before Bind.
        box->OnChange.template Bind<&TNumberLog::Change>(events);
        box->OnChangeTracking.template Bind<&TNumberLog::Tracking>(events);
        return box;
    }

    /// Focuses the box, selects everything, replaces it by typing `text` and presses Enter.
    void Commit(TwzTextBox& box, std::u16string_view text)
    {
        // Focus comes first so the injected text and key reach this box; SelectAll makes the
        // typing replace the whole text instead of inserting into it.
        box.FocusObject();
        box.SelectAll();
        scene->InjectText(text);
        scene->InjectKey(vk::kReturn);
    }

    TNumberLog* events = nullptr;

private:
    // Number increments it before use, so positions and names start at 1.
    int m_boxes = 0;
};

} // namespace

TEST_F(NumberBoxTest, ANewBoxShowsZeroAndTheSetterLimitsSilently)
{
    auto* box = Number<TwzNumberBox>();
    EXPECT_EQ(box->GetText(), u"0");
    EXPECT_EQ(box->GetMax(), 10);
    EXPECT_EQ(box->GetHorzIncrement(), 1);
    EXPECT_EQ(box->GetVertIncrement(), 5);
    EXPECT_EQ(box->GetFilter(), u"0123456789.,-+");
    // 12 is above Max 10 and -3 is below Min 0; both are clamped without raising OnChange or
    // OnChangeTracking.
    box->SetValue(12);
    EXPECT_EQ(box->GetValue(), 10);
    EXPECT_EQ(box->GetText(), u"10");
    box->SetValue(-3);
    EXPECT_EQ(box->GetValue(), 0);
    EXPECT_EQ(events->changes + events->trackings, 0) << "the value setter raises nothing";

    // Bound values: numbers and number texts set the value, not a number changes nothing.
    box->SetData(rtl::TValue(7.0));
    EXPECT_EQ(box->GetValue(), 7);
    box->SetData(rtl::TValue(std::u16string(u"4")));
    EXPECT_EQ(box->GetValue(), 4);
    // A NaN is ignored: the value and its text stay at 4.
    box->SetValue(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(box->GetValue(), 4);
    EXPECT_EQ(box->GetText(), u"4");

    // Min above Max: the lower limit is applied last.
    box->SetMin(6);
    // The value 5 is first held to Max 4, then raised to Min 6, so 6 is the result.
    box->SetMax(4);
    box->SetValue(5);
    EXPECT_EQ(box->GetValue(), 6);

    auto* spin = Number<TwzSpinBox>();
    EXPECT_EQ(spin->GetTextAlign(), wzTextAlignCenter);
    EXPECT_EQ(spin->GetIncrement(), 1);
    EXPECT_EQ(spin->GetText(), u"0");
}

TEST_F(NumberBoxTest, TheShownTextFollowsTheTypeAndTheLocale)
{
    struct Case {
        TwzValueType type;
        float value;
        const char16_t* text;
    };
    // Floats show two decimals unless the value is whole (2.5 shows "2,50", 3 shows "3"). Integers
    // truncate toward zero, so -2.7 shows "-2", not "-3".
    const Case cases[] = {
        { wzValueFloat, 2.5f, u"2,50" },
        { wzValueFloat, 3, u"3" },
        { wzValueFloat, -0.25f, u"-0,25" },
        { wzValueInteger, 2.7f, u"2" },
        { wzValueInteger, -2.7f, u"-2" },
    };
    auto* box = Number<TwzNumberBox>(-10, 10);
    for (const Case& c : cases) {
        SCOPED_TRACE(rtl::Utf16ToUtf8(c.text));
        box->SetValueType(c.type);
        box->SetValue(c.value);
        // Even under wzValueInteger the stored value keeps its fraction; only the text drops it.
        EXPECT_FLOAT_EQ(box->GetValue(), c.value) << "the fraction is kept";
        EXPECT_EQ(box->GetText(), c.text);
    }
}

TEST_F(NumberBoxTest, CommittedTextIsParsedInTheUserLocaleAndLimited)
{
    struct Case {
        const char16_t* typed;
        float value;
        const char16_t* text;
    };
    // In order, on one box of [-5, 100] holding 7 to begin with.
    const Case cases[] = {
        { u"3,5", 3.5f, u"3,5" },
        { u"250", 100, u"100" },
        { u"-12,25", -5, u"-5" },
        { u"0,1", 0.1f, u"0,1000000015" },
        { u"1.5", 0.1f, u"0,1000000015" }, // "." is no separator here: the value stays
        { u"+42", 42, u"42" },
        { u"--", 42, u"42" },
    };
    auto* box = Number<TwzNumberBox>(-5, 100);
    box->SetValueType(wzValueFloat);
    box->SetValue(7);
    for (const Case& c : cases) {
        SCOPED_TRACE(rtl::Utf16ToUtf8(c.typed));
        Commit(*box, c.typed);
        EXPECT_FLOAT_EQ(box->GetValue(), c.value);
        EXPECT_EQ(box->GetText(), c.text);
    }
    // Seven commits give seven OnChange events, including the two that changed nothing;
    // SetValue(7) above raised none.
    EXPECT_EQ(events->changes, static_cast<int>(std::size(cases)));

    // Pasted letters pass the filter; the commit restores the value's text.
    app->GetClipboard().SetText(u"twelve");
    box->SelectAll();
    box->PasteFromClipboard();
    EXPECT_EQ(box->GetText(), u"twelve");
    scene->InjectKey(vk::kReturn);
    EXPECT_EQ(box->GetText(), u"42");

    // The value setter shows DecimalDigits; the same value committed shows its digits.
    box->SetValue(0.1f);
    EXPECT_EQ(box->GetText(), u"0,10");
    // Marking the box modified and calling Change makes it commit as typing would, so the same 0.1
    // is then shown with all its committed digits instead of the setter's two.
    box->SetModified(true);
    box->Change();
    EXPECT_EQ(box->GetText(), u"0,1000000015");

    // An integer box keeps the typed fraction in its value but shows the whole part.
    box->SetValueType(wzValueInteger);
    // Committing 2,7 keeps 2.7 as the value while the text shows only the whole part.
    Commit(*box, u"2,7");
    EXPECT_FLOAT_EQ(box->GetValue(), 2.7f);
    EXPECT_EQ(box->GetText(), u"2");
}

TEST_F(NumberBoxTest, WholeNumbersBeyondSixtyFourBitsShowTheirDigitsAndReadBack)
{
    struct Case {
        TwzValueType type;
        float value;
        const char16_t* text;
    };
    // Shown by the value setter and left by a commit of the same text alike.
    const Case cases[] = {
        { wzValueFloat, 1e30f, u"1000000015047466219876688855040" },
        { wzValueFloat, -3e38f, u"-300000000549775575777803994281145270272" },
        { wzValueInteger, 1e19f, u"9999999980506447872" },
        { wzValueInteger, -0.5f, u"0" },
    };
    // The limits lie just inside the float range so that -3e38 and 1e30 are not clamped.
    auto* box = Number<TwzNumberBox>(-3.4e38f, 3.4e38f);
    for (const Case& c : cases) {
        SCOPED_TRACE(rtl::Utf16ToUtf8(c.text));
        box->SetValueType(c.type);
        box->SetValue(c.value);
        EXPECT_EQ(box->GetText(), c.text);
        box->SetValue(1);
        Commit(*box, c.text);
        // Integer commits store the truncated value; trunc(-0.5) is -0, and adding 0.0f turns it
        // into +0.
        EXPECT_EQ(box->GetValue(), c.type == wzValueInteger ? std::trunc(c.value) + 0.0f : c.value);
        EXPECT_EQ(box->GetText(), c.text);
    }
}

TEST_F(NumberBoxTest, DraggingChangesOneStepPerMoveAndCommitsAtTheEnd)
{
    auto* box = Number<TwzNumberBox>(0, 100);
    box->SetValue(50);
    // Moves accumulate from this point. The larger of |dx| and |dy| picks the axis: up or right
    // adds, down or left subtracts. Vertical steps use VertIncrement 5 and horizontal steps use
    // HorzIncrement 1, one step per move whatever its length: 50 goes to 55, 56, 51, 51 and back
    // to 50.
    const TwzPoint start = box->LocalToAbsolute({ 50, 10 });
    scene->InjectMouseDown(start);
    ASSERT_TRUE(box->GetDragging());
    struct Move {
        float dx, dy;
        float value;
        bool vertical;
    };
    const Move moves[] = {
        { 3, -10, 55, true }, // mostly up: + VertIncrement
        { 10, -3, 56, false }, // mostly right: + HorzIncrement
        { -1, 40, 51, true }, // far down: still one step
        { 0, 0, 51, true }, // no displacement: nothing
        { -25, 0, 50, false },
    };
    TwzPoint at = start;
    for (const Move& m : moves) {
        at = { at.X + m.dx, at.Y + m.dy };
        // ShiftFlag::Left marks the left button as held during each move.
        scene->InjectMouseMove(at, { ShiftFlag::Left });
        EXPECT_EQ(box->GetValue(), m.value) << m.dx << "," << m.dy;
        EXPECT_EQ(box->GetVerticalDrag(), m.vertical);
    }
    // No OnChange fires while dragging; only the release commits.
    EXPECT_EQ(events->changes, 0);

    // The bar shows at the bottom edge during a horizontal drag.
    PaintAll();
    const TwzPoint bar = box->LocalToAbsolute({ 50, 21 - 3 });
    const uint32_t barPixel = Pixel(static_cast<int>(bar.X), static_cast<int>(bar.Y));
    // The byte at bits 16 to 23 of the pixel 3 units above the bottom edge must lie between 0x20
    // and 0x80.
    EXPECT_NEAR(static_cast<int>((barPixel >> 16) & 0xFF), 0x50, 0x30) << std::hex << barPixel;

    scene->InjectMouseUp(at);
    EXPECT_FALSE(box->GetDragging());
    EXPECT_EQ(events->changes, 1) << "the end of a drag commits";
    EXPECT_EQ(box->GetText(), u"50");
}

TEST_F(NumberBoxTest, ArrowKeysStepWithoutEvents)
{
    auto* box = Number<TwzNumberBox>(0, 100);
    box->SetHorzIncrement(2);
    box->FocusObject();
    // Only the events after focusing are counted.
    events->changes = 0;
    scene->InjectKey(vk::kUp);
    // 0 goes to 2, then two Downs go to 0 and then to a clamped 0. The Enter that follows commits
    // nothing, because the keys left no typed text.
    EXPECT_EQ(box->GetValue(), 2) << "Up steps by HorzIncrement, not VertIncrement";
    scene->InjectKey(vk::kDown);
    scene->InjectKey(vk::kDown);
    EXPECT_EQ(box->GetValue(), 0);
    scene->InjectKey(vk::kReturn);
    EXPECT_EQ(events->changes, 0);

    auto* spin = Number<TwzSpinBox>(0, 3);
    spin->SetIncrement(2);
    spin->FocusObject();
    scene->InjectKey(vk::kUp);
    // With Increment 2 and Max 3, two Ups go from 0 to 2 and then to a clamped 3.
    scene->InjectKey(vk::kUp);
    EXPECT_EQ(spin->GetValue(), 3);
    EXPECT_EQ(spin->GetText(), u"3");
}

TEST_F(NumberBoxTest, AValueReplacingALongTypedTextIsShownFromItsStart)
{
    struct Case {
        const char* name;
        void (*set)(controls::NumberTextBox& box, TestScene& scene);
        const char16_t* text;
    };
    // However the value replaces twenty typed digits that scrolled the line, its text is
    // shown from its first character.
    const Case cases[] = {
        { "Enter", [](controls::NumberTextBox&, TestScene& scene) { scene.InjectKey(vk::kReturn); },
            u"2048" },
        { "Tab", [](controls::NumberTextBox&, TestScene& scene) { scene.InjectKey(vk::kTab); }, u"2048" },
        { "Up", [](controls::NumberTextBox&, TestScene& scene) { scene.InjectKey(vk::kUp); }, u"513" },
        { "code", [](controls::NumberTextBox& box, TestScene&) { box.SetValue(100); }, u"100" },
    };
    auto* number = Number<TwzNumberBox>(10, 2048);
    auto* spin = Number<TwzSpinBox>(10, 2048); // its text is centred while it fits
    // Both kinds run through their common base class; the spin box centres its text, the number
    // box aligns it left.
    for (controls::NumberTextBox* box :
        { static_cast<controls::NumberTextBox*>(number), static_cast<controls::NumberTextBox*>(spin) }) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << box->GetName() << ", " << c.name);
            box->SetValue(512);
            box->FocusObject();
            scene->InjectText(u"1234567890ab1234567890");
            // ASSERT stops the case if the line did not scroll; otherwise the FirstVisible check
            // after it would prove nothing.
            ASSERT_GT(box->GetFirstVisible(), 1) << "the typing scrolled the line";
            c.set(*box, *scene);
            const std::u16string text = c.text;
            EXPECT_EQ(box->GetText(), text);
            EXPECT_EQ(box->GetFirstVisible(), 1);
            EXPECT_EQ(box->VisibleText(), text);
            const TwzRect content = box->ContentRect();
            // For centred text the start is the content's midpoint minus half the text width;
            // GetCharX(length) is the x just after the last character.
            const float start = box->GetTextAlign() == wzTextAlignCenter
                ? (content.Left + content.Right - box->TextWidth(text)) / 2
                : content.Left;
            const auto length = static_cast<int32_t>(text.size());
            EXPECT_FLOAT_EQ(box->GetCharX(length), start + box->TextWidth(text)) << "the text's end";
        }
    }
}

TEST_F(NumberBoxTest, SpinButtonsOfTheStyleFocusAndStep)
{
    auto* sheet = new TwzResources(form.get());
    // Inside the 100-wide box, minus takes the left 20 units and plus the right 20, so local x 90
    // hits plus and x 10 hits minus.
    sheet->GetResource()->SetTextStr(u"object TwzBackground\n"
                                     u"  object TwzVisualObject\n"
                                     u"    ResourceName = 'spinboxstyle'\n"
                                     u"    HitTest = False\n"
                                     u"    object TwzButton\n"
                                     u"      ResourceName = 'minusbutton'\n"
                                     u"      Align = vaLeft\n"
                                     u"      Width = 20\n"
                                     u"      CanFocused = False\n"
                                     u"    end\n"
                                     u"    object TwzButton\n"
                                     u"      ResourceName = 'plusbutton'\n"
                                     u"      Align = vaRight\n"
                                     u"      Width = 20\n"
                                     u"      CanFocused = False\n"
                                     u"    end\n"
                                     u"  end\n"
                                     u"end\n");
    scene->SetStyle(sheet);
    auto* spin = Number<TwzSpinBox>(0, 5);
    spin->SetIncrement(2);
    const TwzPoint plus = spin->LocalToAbsolute({ 90, 10 });
    const TwzPoint minus = spin->LocalToAbsolute({ 10, 10 });
    // A click on an unfocusable button still focuses the spin box.
    scene->InjectClick(plus);
    EXPECT_TRUE(spin->GetIsFocused());
    EXPECT_EQ(spin->GetValue(), 2);
    scene->InjectClick(plus);
    scene->InjectClick(plus);
    // With Increment 2 and Max 5, the value goes from 0 to 2, 4 and a clamped 5; minus then gives
    // 3.
    EXPECT_EQ(spin->GetValue(), 5) << "at Max the value stays at Max";
    scene->InjectClick(minus);
    EXPECT_EQ(spin->GetValue(), 3);
    EXPECT_EQ(events->changes, 0) << "the buttons raise no OnChange";

    // A style without buttons: only the keys step.
    spin->SetResource("textboxstyle");
    scene->InjectClick(plus);
    EXPECT_EQ(spin->GetValue(), 3);
}

TEST_F(NumberBoxTest, SwitchingASpinBoxToWholeNumbersMakesItsStepWhole)
{
    auto* spin = Number<TwzSpinBox>();
    spin->SetIncrement(0.5f);
    spin->SetValueType(wzValueFloat);
    EXPECT_EQ(spin->GetIncrement(), 0.5f);
    // Switching to integers replaces the fractional increment 0.5 with 1.
    spin->SetValueType(wzValueInteger);
    EXPECT_EQ(spin->GetIncrement(), 1);
}

TEST_F(NumberBoxTest, StreamsTheValueAfterItsLimitsAndNotTheText)
{
    auto* box = Number<TwzNumberBox>(10, 2048);
    box->SetValue(512);
    box->SetVertIncrement(5);
    rtl::TMemoryStream stream;
    box->SaveObjectAsText(stream);
    const std::string text(stream.Bytes().begin(), stream.Bytes().end());
    // The text is left out of the stream; only the value and its settings are stored.
    EXPECT_EQ(text.find("Text ="), std::string::npos) << text;
    for (const char* name :
        { "Value = ", "Min = ", "Max = ", "ValueType = ", "HorzIncrement = ", "VertIncrement = " })
        EXPECT_NE(text.find(name), std::string::npos) << name << " is always stored: " << text;
    // The stream is rewound before reading, or the reader would start at its end.
    stream.SetPosition(0);
    // The copy gets form as owner and is held by TOwned for the rest of the test.
    rtl::TOwned<TwzObject> copy(Create2DObjectFromTextStream(form.get(), stream));
    auto* read = dynamic_cast<TwzNumberBox*>(copy.get());
    ASSERT_NE(read, nullptr) << text;
    // 512 read back inside the copy's limits of [10, 2048] also rebuilds the text.
    EXPECT_EQ(read->GetValue(), 512);
    EXPECT_EQ(read->GetText(), u"512");
    EXPECT_EQ(read->GetMin(), 10);
}

TEST_F(NumberBoxTest, TheBuiltInStylesOfTheFamilyHaveTheirParts)
{
    struct Case {
        const char* style;
        TwzTextBox* box;
        bool buttons;
    };
    // All the boxes share the rectangle (0, 0, 100, 21) and overlap; only the spin styles provide
    // minus and plus buttons.
    const Case cases[] = {
        { "roundtextboxstyle", Add<TwzRoundTextBox>("round", { 0, 0, 100, 21 }), false },
        { "hudtextboxstyle", Add<TwzHudTextBox>("hud", { 0, 0, 100, 21 }), false },
        { "hudroundtextboxstyle", Add<TwzHudRoundTextBox>("hudRound", { 0, 0, 100, 21 }), false },
        { "numberboxstyle", Add<TwzNumberBox>("number", { 0, 0, 100, 21 }), false },
        { "hudnumberboxstyle", Add<TwzHudNumberBox>("hudNumber", { 0, 0, 100, 21 }), false },
        { "spinboxstyle", Add<TwzSpinBox>("spin", { 0, 0, 100, 21 }), true },
        { "hudspinboxstyle", Add<TwzHudSpinBox>("hudSpin", { 0, 0, 100, 21 }), true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        ASSERT_NE(c.box->GetAppliedStyle(), nullptr);
        EXPECT_NE(dynamic_cast<TwzContent*>(Part(*c.box, "content")), nullptr);
        const TwzRect content = c.box->ContentRect();
        EXPECT_GT(RectWidth(content), 0);
        EXPECT_EQ(dynamic_cast<TwzCustomButton*>(Part(*c.box, "minusbutton")) != nullptr, c.buttons);
        EXPECT_EQ(dynamic_cast<TwzCustomButton*>(Part(*c.box, "plusbutton")) != nullptr, c.buttons);
    }

    // The built-in spin buttons step the value.
    auto* spin = static_cast<TwzSpinBox*>(cases[5].box);
    // Overlapping boxes hide each other, so the spin box is brought to the front before it is
    // clicked.
    spin->BringToFront();
    scene->InjectClick(spin->LocalToAbsolute({ 95, 10 }));
    // Local x 95 hits plus and x 5 hits minus; the default increment of 1 takes the value from 0
    // to 1 and back to 0.
    EXPECT_EQ(spin->GetValue(), 1);
    scene->InjectClick(spin->LocalToAbsolute({ 5, 10 }));
    EXPECT_EQ(spin->GetValue(), 0);
}
