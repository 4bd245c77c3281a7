/*
 * Checks the input-translation helpers of platform::ui. Keyvals and the hardware key's layout
 * entries become key codes and synthesized characters, modifier and button state become shift
 * flags, and wheel deltas and presses are counted into notches and double or triple clicks. It
 * also checks that toolkit cursor numbers map to theme names and that a frame's alpha channel
 * becomes rectangles. Each test walks a table of cases under SCOPED_TRACE, so a failure names its
 * row. WheelAccumulator and ClickTracker keep state between calls, so each row gets a fresh
 * instance and feeds its inputs in order.
 */
#include "platform/ui/Input.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

using namespace platform::ui;

namespace {

// If the lookup gives 0, the current test fails with the name, so a misspelled name in a table
// shows up as its own failure rather than as a wrong key code further on.
uint32_t K(const char* name)
{
    const uint32_t keyval = KeyvalFromName(name);
    EXPECT_NE(keyval, 0u) << name;
    return keyval;
}

// Builds one layout entry of the hardware key: the keyval, its group and its shift level. The
// cases use level 0 for the unshifted character and level 1 for the shifted one.
KeyEntry E(const char* name, int32_t group, int32_t level)
{
    return KeyEntry { K(name), group, level };
}

} // namespace

// Keypad keys map to the same code as their main-keyboard twins, e.g. KP_Page_Up and Page_Up both
// give 33. KP_0 to KP_9 run on from 96, so KP_5 gives 101, and F1 to F12 run from 112.
TEST(VirtualKeyFor, NamedAndKeypadKeysFollowTheEventsKeyval)
{
    struct Case {
        const char* keyval;
        uint16_t code;
    } cases[] = {
        { "BackSpace", 8 },
        { "Tab", 9 },
        { "ISO_Left_Tab", 9 },
        { "KP_Tab", 9 },
        { "Return", 13 },
        { "KP_Enter", 13 },
        { "ISO_Enter", 13 },
        { "Shift_L", 16 },
        { "Shift_R", 16 },
        { "Control_L", 17 },
        { "Control_R", 17 },
        { "Alt_L", 18 },
        { "Alt_R", 18 },
        { "Escape", 27 },
        { "space", 32 },
        { "KP_Space", 32 },
        { "Page_Up", 33 },
        { "KP_Page_Up", 33 },
        { "Page_Down", 34 },
        { "KP_Page_Down", 34 },
        { "End", 35 },
        { "KP_End", 35 },
        { "Home", 36 },
        { "KP_Home", 36 },
        { "Left", 37 },
        { "KP_Left", 37 },
        { "Up", 38 },
        { "KP_Up", 38 },
        { "Right", 39 },
        { "KP_Right", 39 },
        { "Down", 40 },
        { "KP_Down", 40 },
        { "Insert", 45 },
        { "KP_Insert", 45 },
        { "Delete", 46 },
        { "KP_Delete", 46 },
        { "Menu", 93 },
        { "KP_0", 96 },
        { "KP_5", 101 },
        { "KP_9", 105 },
        { "KP_Multiply", 106 },
        { "KP_Add", 107 },
        { "KP_Separator", 108 },
        { "KP_Subtract", 109 },
        { "KP_Decimal", 110 },
        { "KP_Divide", 111 },
        { "F1", 112 },
        { "F12", 123 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyval);
        // The hardware key's entries must not override a named key (the keypad's level 0 is
        // the navigation keyval whatever NumLock says).
        const std::vector<KeyEntry> entries = { E("a", 0, 0) };
        // Each key is checked once with no entries and once with an unrelated entry for 'a', and
        // both must give the same code.
        EXPECT_EQ(VirtualKeyFor(K(c.keyval), {}), c.code);
        EXPECT_EQ(VirtualKeyFor(K(c.keyval), entries), c.code);
    }
}

// For character keyvals the code comes from the key's Latin digit or letter entry, not from the
// keyval. Traced: Cyrillic_es with a group-1 entry 'c' at level 0 gets 67, the code of C; without
// the group-1 entries it gets 0. With 'ampersand' at level 0 and '1' at level 1, it gets 49.
TEST(VirtualKeyFor, LettersAndDigitsComeFromTheHardwareKeysUnshiftedLatinEntry)
{
    struct Case {
        const char* what;
        const char* keyval;
        std::vector<KeyEntry> entries;
        uint16_t code;
    } cases[] = {
        { "Shift+1 types '!' but is the 1 key", "exclam", { E("1", 0, 0), E("exclam", 0, 1) }, 49 },
        { "Shift+A", "A", { E("a", 0, 0), E("A", 0, 1) }, 65 },
        { "Ctrl+C on a Cyrillic layout with a Latin group", "Cyrillic_es",
            { E("Cyrillic_es", 0, 0), E("Cyrillic_ES", 0, 1), E("c", 1, 0), E("C", 1, 1) }, 67 },
        { "a Cyrillic-only layout has no code for the key", "Cyrillic_es",
            { E("Cyrillic_es", 0, 0), E("Cyrillic_ES", 0, 1) }, 0 },
        { "AZERTY number row: the digit is on the shifted level", "ampersand",
            { E("ampersand", 0, 0), E("1", 0, 1) }, 49 },
        { "a shifted Latin letter of another key's level does not count", "q",
            { E("q", 0, 0), E("Q", 0, 1), E("at", 0, 2) }, 81 },
        { "no entries: the keyval itself", "z", {}, 90 },
        { "punctuation by its unshifted character", "less", { E("comma", 0, 0), E("less", 0, 1) }, 188 },
        { "German plus key", "asterisk", { E("plus", 0, 0), E("asterisk", 0, 1) }, 187 },
        { "a dead key has no code", "dead_acute", { E("dead_acute", 0, 0), E("dead_grave", 0, 1) }, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A letter's code equals its uppercase character, so 'z' with no entries falls back to the
        // keyval and gives 90.
        EXPECT_EQ(VirtualKeyFor(K(c.keyval), c.entries), c.code);
    }
}

TEST(SynthesizedChar, ControlKeysTypeTheWindowSystemsCharacters)
{
    // A default-constructed RawModifiers is taken as no modifier held.
    RawModifiers none;
    RawModifiers ctrl;
    ctrl.ctrl = true;
    RawModifiers ctrlShift = ctrl;
    ctrlShift.shift = true;
    // Ctrl together with Alt stands for AltGr here, and the table expects nothing typed for it.
    RawModifiers ctrlAlt = ctrl;
    ctrlAlt.alt = true;
    struct Case {
        const char* what;
        const char* keyval;
        uint16_t code;
        RawModifiers modifiers;
        int expected; // -1: nothing
    } cases[] = {
        { "Ctrl+A", "a", 65, ctrl, 1 },
        { "Ctrl+Z", "z", 90, ctrl, 26 },
        { "Ctrl+Shift+C still types 3", "C", 67, ctrlShift, 3 },
        { "Ctrl+C on a Cyrillic layout follows the key code", "Cyrillic_es", 67, ctrl, 3 },
        { "AltGr combinations type nothing here", "a", 65, ctrlAlt, -1 },
        { "Backspace", "BackSpace", 8, none, 8 },
        { "Ctrl+Backspace", "BackSpace", 8, ctrl, 127 },
        { "Tab", "Tab", 9, none, 9 },
        { "Shift+Tab", "ISO_Left_Tab", 9, none, 9 },
        { "Return", "Return", 13, none, 13 },
        { "keypad Enter", "KP_Enter", 13, none, 13 },
        { "Ctrl+Return", "Return", 13, ctrl, 10 },
        { "Escape", "Escape", 27, none, 27 },
        { "a plain letter is the input method's business", "a", 65, none, -1 },
        { "function keys type nothing", "F1", 112, none, -1 },
        { "Ctrl+digit types nothing", "1", 49, ctrl, -1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // With Ctrl, a letter types its key code minus 64, and the code is used rather than the
        // keyval: code 65 gives 1 and Cyrillic_es with code 67 gives 3. Under Ctrl, Backspace
        // turns from 8 into 127 and Return from 13 into 10. Digits, plain letters and function
        // keys give nothing.
        const std::optional<char16_t> typed = SynthesizedChar(K(c.keyval), c.code, c.modifiers);
        if (c.expected < 0)
            EXPECT_FALSE(typed.has_value());
        else
            EXPECT_EQ(typed.value_or(0xFFFF), c.expected);
    }
}

TEST(ShiftState, ButtonEventsReportTheStateAfterTheEvent)
{
    RawModifiers before;
    before.shift = true;
    // Pressing Left with Shift held reports Left as well, so the flags describe the state after
    // the press.
    EXPECT_EQ(
        ShiftForButton(before, MouseButton::Left, true), (ShiftState { ShiftFlag::Shift, ShiftFlag::Left }));

    RawModifiers held;
    held.button1 = true;
    held.button3 = true;
    // button1 is Left and button3 is Right. Releasing Left leaves only Right, and pressing Middle
    // adds Middle to both.
    EXPECT_EQ(ShiftForButton(held, MouseButton::Left, false), (ShiftState { ShiftFlag::Right }));
    EXPECT_EQ(ShiftForButton(held, MouseButton::Middle, true),
        (ShiftState { ShiftFlag::Left, ShiftFlag::Right, ShiftFlag::Middle }));

    RawModifiers keys;
    keys.ctrl = keys.alt = keys.meta = true;
    // Ctrl, Alt and Meta map one to one, and no modifier at all gives an empty state.
    EXPECT_EQ(ShiftFromModifiers(keys), (ShiftState { ShiftFlag::Ctrl, ShiftFlag::Alt, ShiftFlag::Meta }));
    EXPECT_TRUE(ShiftFromModifiers(RawModifiers {}).IsEmpty());

    // Buttons 1 to 3 map to left, middle and right; higher numbers give no button.
    EXPECT_EQ(MouseButtonFromNumber(1), MouseButton::Left);
    EXPECT_EQ(MouseButtonFromNumber(2), MouseButton::Middle);
    EXPECT_EQ(MouseButtonFromNumber(3), MouseButton::Right);
    EXPECT_FALSE(MouseButtonFromNumber(8).has_value()); // "back" buttons reach no scene
}

TEST(WheelAccumulator, NotchesAreWholeStepsAndSmoothScrollingCarriesItsRemainder)
{
    struct Case {
        const char* what;
        std::vector<double> deltas; // smooth deltas, positive down
        std::vector<int32_t> delivered;
    } cases[] = {
        { "one smooth notch down", { 1.0 }, { -120 } },
        { "half notches up", { -0.5, -0.5 }, { 60, 60 } },
        { "tiny steps build up", { 0.004, 0.004, 0.004 }, { 0, 0, -1 } },
        { "quarter and eighth notches", { 0.25, 0.25, 0.125 }, { -30, -30, -15 } },
        { "direction changes cancel out", { 0.004, -0.004, 0.004 }, { 0, 0, 0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WheelAccumulator wheel;
        std::vector<int32_t> got;
        // Traced: 0.004 is 0.48 units, so the sum goes to 0.96, which still delivers 0, and then
        // to 1.44, which delivers -1 on the third step. With alternating signs the sum stays
        // between 0 and 0.48, so nothing is delivered.
        for (double d : c.deltas)
            got.push_back(wheel.Smooth(d));
        EXPECT_EQ(got, c.delivered);
    }
    WheelAccumulator wheel;
    // Step delivers a whole notch per call, +120 for true and -120 for false.
    EXPECT_EQ(wheel.Step(true), 120);
    EXPECT_EQ(wheel.Step(false), -120);
    EXPECT_EQ(wheel.Smooth(0.004), 0);
    EXPECT_EQ(wheel.Step(true), 120); // a notch drops the smooth remainder
    // Had the 0.48 remainder survived the notch, 0.005 (0.6 units) would bring the sum to 1.08 and
    // deliver -1, so 0 shows that the notch cleared it.
    EXPECT_EQ(wheel.Smooth(0.005), 0);
    // A NaN delta delivers 0.
    EXPECT_EQ(wheel.Smooth(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(wheel.Smooth(1e300), -2000000000); // runaway devices are clamped, never overflow
}

// Press returns true only for the second press of a pair, so a third press starts a new pair. A
// press of another button in between breaks the pair.
TEST(ClickTracker, TheSecondPlainPressIsTheDoubleClick)
{
    struct Press {
        MouseButton button;
        double x, y;
        uint32_t time;
    };
    struct Case {
        const char* what;
        std::vector<Press> presses;
        std::vector<bool> doubles;
    } cases[] = {
        { "two quick presses", { { MouseButton::Left, 10, 10, 1000 }, { MouseButton::Left, 10, 10, 1100 } },
            { false, true } },
        { "a third press starts over",
            { { MouseButton::Left, 10, 10, 1000 }, { MouseButton::Left, 10, 10, 1100 },
                { MouseButton::Left, 10, 10, 1200 } },
            { false, true, false } },
        { "four presses are two double clicks",
            { { MouseButton::Left, 1, 1, 0 }, { MouseButton::Left, 1, 1, 50 },
                { MouseButton::Left, 1, 1, 100 }, { MouseButton::Left, 1, 1, 150 } },
            { false, true, false, true } },
        { "the double-click time is exclusive",
            { { MouseButton::Left, 0, 0, 1000 }, { MouseButton::Left, 0, 0, 1400 } }, { false, false } },
        { "just inside the time", { { MouseButton::Left, 0, 0, 1000 }, { MouseButton::Left, 0, 0, 1399 } },
            { false, true } },
        { "moved beyond the distance",
            { { MouseButton::Left, 10, 10, 0 }, { MouseButton::Left, 16, 10, 50 } }, { false, false } },
        { "moved within the distance", { { MouseButton::Left, 10, 10, 0 }, { MouseButton::Left, 15, 5, 50 } },
            { false, true } },
        { "another button in between",
            { { MouseButton::Left, 0, 0, 0 }, { MouseButton::Right, 0, 0, 50 },
                { MouseButton::Left, 0, 0, 100 } },
            { false, false, false } },
        { "the right button double-clicks too",
            { { MouseButton::Right, 3, 3, 0 }, { MouseButton::Right, 3, 3, 10 } }, { false, true } },
        { "the server's clock wraps",
            { { MouseButton::Left, 0, 0, 0xFFFFFF00u }, { MouseButton::Left, 0, 0, 0x10u } },
            { false, true } },
    };
    // Wrap traced: 0x10 minus 0xFFFFFF00 in unsigned 32-bit arithmetic is 0x110, which is 272,
    // under the 400 limit, so the pair counts as a double click.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The limits are a gap of 400 and a distance of 5. A gap of exactly 400 is too late and
        // 399 counts. Moving 6 in x is too far, yet (15,5) after (10,10) counts even though its
        // straight-line distance is about 7.1, so each axis is checked on its own.
        ClickTracker clicks(ClickSettings { 400, 5 });
        std::vector<bool> got;
        for (const Press& p : c.presses)
            got.push_back(clicks.Press(p.button, p.x, p.y, p.time));
        EXPECT_EQ(got, c.doubles);
    }
}

// The third press is timed and measured from the double click, not from the first press. Traced:
// presses at 1000, 1300 and 1650 give a triple because 1650 - 1300 = 350. Presses at 1000, 1100
// and 1500 do not, because 1500 - 1100 = 400.
TEST(ClickTracker, TheThirdQuickPressNearTheDoubleClickCompletesATripleClick)
{
    struct Case {
        const char* what;
        std::vector<std::pair<double, uint32_t>> presses; // x and time of left presses at y 0
        std::vector<int> clicks; // 1 plain, 2 double, 3 triple
    } cases[] = {
        { "three quick presses", { { 0, 1000 }, { 0, 1100 }, { 0, 1200 } }, { 1, 2, 3 } },
        { "timed from the double click", { { 0, 1000 }, { 0, 1300 }, { 0, 1650 } }, { 1, 2, 3 } },
        { "too late after the double click", { { 0, 1000 }, { 0, 1100 }, { 0, 1500 } }, { 1, 2, 1 } },
        { "too far from the double click", { { 0, 1000 }, { 4, 1100 }, { 10, 1200 } }, { 1, 2, 1 } },
        { "a fourth press is a double click again", { { 0, 0 }, { 0, 50 }, { 0, 100 }, { 0, 150 } },
            { 1, 2, 3, 2 } },
        { "two plain presses make no triple", { { 0, 0 }, { 0, 500 }, { 0, 550 } }, { 1, 1, 2 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClickTracker clicks(ClickSettings { 400, 5 });
        std::vector<int> got;
        for (const auto& [x, time] : c.presses) {
            const bool twice = clicks.Press(MouseButton::Left, x, 0, time);
            // Triple is asked only when Press reported no double, which is how a fourth quick
            // press comes out as a double click again.
            got.push_back(twice ? 2 : clicks.Triple() ? 3 : 1);
        }
        EXPECT_EQ(got, c.clicks);
    }
    // A lost grab forgets the double click.
    ClickTracker clicks(ClickSettings { 400, 5 });
    clicks.Press(MouseButton::Left, 0, 0, 0);
    clicks.Press(MouseButton::Left, 0, 0, 10);
    // Reset drops the remembered double click, so the next press cannot complete a triple even
    // though it comes within 10 of it.
    clicks.Reset();
    clicks.Press(MouseButton::Left, 0, 0, 20);
    EXPECT_FALSE(clicks.Triple());
}

// Negative toolkit numbers select named shapes, each with a cursor-font fallback. 0, -2 and any
// unknown number, positive or negative, give the default arrow.
TEST(CursorShapeFor, ToolkitNumbersMapToThemeNamesWithCursorFontFallbacks)
{
    struct Case {
        int32_t number;
        const char* name;
        CursorFallback fallback;
    } cases[] = {
        { 0, "default", CursorFallback::LeftPtr },
        { -1, "none", CursorFallback::Blank },
        { -2, "default", CursorFallback::LeftPtr },
        { -3, "crosshair", CursorFallback::Crosshair },
        { -4, "text", CursorFallback::Xterm },
        { -6, "nesw-resize", CursorFallback::BottomLeftCorner },
        { -7, "ns-resize", CursorFallback::SbVDoubleArrow },
        { -8, "nwse-resize", CursorFallback::BottomRightCorner },
        { -9, "ew-resize", CursorFallback::SbHDoubleArrow },
        { -11, "wait", CursorFallback::Watch },
        { -12, "grabbing", CursorFallback::Fleur },
        { -13, "no-drop", CursorFallback::XCursor },
        { -14, "col-resize", CursorFallback::SbHDoubleArrow },
        { -15, "row-resize", CursorFallback::SbVDoubleArrow },
        { -18, "not-allowed", CursorFallback::XCursor },
        { -19, "progress", CursorFallback::Watch },
        { -20, "help", CursorFallback::QuestionArrow },
        { -21, "pointer", CursorFallback::Hand2 },
        { -22, "move", CursorFallback::Fleur },
        { 7, "default", CursorFallback::LeftPtr }, // unknown numbers: the arrow
        { -999, "default", CursorFallback::LeftPtr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        const CursorShape shape = CursorShapeFor(c.number);
        EXPECT_EQ(shape.name, c.name);
        EXPECT_EQ(shape.fallback, c.fallback);
    }
}

TEST(AlphaRuns, CoverExactlyThePixelsAboveTheThreshold)
{
    // 5 x 3 premultiplied pixels, alpha only; the stride has padding that must be ignored.
    const uint8_t alpha[3][5] = {
        { 0, 255, 255, 0, 128 },
        { 127, 128, 0, 0, 0 },
        { 1, 1, 1, 1, 1 },
    };
    // A stride of 24 bytes holds six 4-byte pixels, one more than the width of 5, and the alpha
    // byte is at offset 3 of each pixel.
    const int32_t stride = 6 * 4;
    // Filling with 0xFF gives the padding pixel an alpha of 255, so a run reaching x = 5 would
    // show that bytes past the width were read.
    std::vector<uint8_t> pixels(static_cast<size_t>(stride) * 3, 0xFF);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            pixels[static_cast<size_t>(y * stride + x * 4 + 3)] = alpha[y][x];
    const FrameView frame { pixels.data(), 5, 3, stride };

    // The threshold is exclusive: with 0, every alpha from 1 up counts, so the row of 1s becomes
    // one full-width run.
    const std::vector<Rect> input = AlphaRuns(frame, 0);
    // Rectangles are left, top, right, bottom with exclusive right and bottom. Row 0
    // (0,255,255,0,128) gives x 1 to 3 and x 4 to 5, each one row high.
    const std::vector<Rect> expectInput = { { 1, 0, 3, 1 }, { 4, 0, 5, 1 }, { 0, 1, 2, 2 }, { 0, 2, 5, 3 } };
    EXPECT_EQ(input, expectInput);

    // With 127, the 127 in row 1 drops out while 128 stays, and row 2 yields no run.
    const std::vector<Rect> bounding = AlphaRuns(frame, 127);
    const std::vector<Rect> expectBounding = { { 1, 0, 3, 1 }, { 4, 0, 5, 1 }, { 1, 1, 2, 2 } };
    EXPECT_EQ(bounding, expectBounding);

    // 16 bytes hold only four pixels of a row that is five wide, so the frame yields no runs; a
    // null pixel pointer does the same.
    EXPECT_TRUE(AlphaRuns(FrameView { pixels.data(), 5, 3, 5 * 4 - 4 }, 0).empty()); // stride too short
    EXPECT_TRUE(AlphaRuns(FrameView { nullptr, 5, 3, stride }, 0).empty());
}
