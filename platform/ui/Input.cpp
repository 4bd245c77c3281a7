/*
 * Translates raw GDK input into the toolkit's terms with table lookups and small state machines.
 * VirtualKeyFor tries an ordered chain of lookups over the event's keyval and its hardware key's
 * entries, and takes the first nonzero code. ShiftFromModifiers and ShiftForButton turn the held
 * modifiers and buttons into a ShiftState. WheelAccumulator and ClickTracker keep state between
 * calls, so each needs one instance per input stream, fed in event order. CursorShapeFor and
 * AlphaRuns are stateless lookups used for cursors and layered-window shapes.
 */
#include "platform/ui/Input.h"

#include <gdk/gdk.h>
#include <gdk/gdkkeysyms.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace platform::ui {
namespace {

// Shared row type of both key tables; a code of 0 never appears, because 0 is the lookup
// functions' "no code" answer.
struct NamedKey {
    uint32_t keyval;
    uint16_t code;
};

// Keys whose code follows the event's own keyval (named keys, and the keypad, whose keyval
// already reflects NumLock).
constexpr NamedKey kNamedKeys[] = {
    { GDK_KEY_BackSpace, vk::kBack },
    { GDK_KEY_Tab, vk::kTab },
    { GDK_KEY_ISO_Left_Tab, vk::kTab },
    { GDK_KEY_KP_Tab, vk::kTab },
    { GDK_KEY_Clear, vk::kClear },
    { GDK_KEY_KP_Begin, vk::kClear },
    { GDK_KEY_Return, vk::kReturn },
    { GDK_KEY_KP_Enter, vk::kReturn },
    { GDK_KEY_ISO_Enter, vk::kReturn },
    { GDK_KEY_Shift_L, vk::kShift },
    { GDK_KEY_Shift_R, vk::kShift },
    { GDK_KEY_Control_L, vk::kControl },
    { GDK_KEY_Control_R, vk::kControl },
    { GDK_KEY_Alt_L, vk::kMenu },
    { GDK_KEY_Alt_R, vk::kMenu },
    { GDK_KEY_Pause, vk::kPause },
    { GDK_KEY_Caps_Lock, vk::kCapital },
    { GDK_KEY_Escape, vk::kEscape },
    { GDK_KEY_space, vk::kSpace },
    { GDK_KEY_KP_Space, vk::kSpace },
    { GDK_KEY_Page_Up, vk::kPrior },
    { GDK_KEY_KP_Page_Up, vk::kPrior },
    { GDK_KEY_Page_Down, vk::kNext },
    { GDK_KEY_KP_Page_Down, vk::kNext },
    { GDK_KEY_End, vk::kEnd },
    { GDK_KEY_KP_End, vk::kEnd },
    { GDK_KEY_Home, vk::kHome },
    { GDK_KEY_KP_Home, vk::kHome },
    { GDK_KEY_Left, vk::kLeft },
    { GDK_KEY_KP_Left, vk::kLeft },
    { GDK_KEY_Up, vk::kUp },
    { GDK_KEY_KP_Up, vk::kUp },
    { GDK_KEY_Right, vk::kRight },
    { GDK_KEY_KP_Right, vk::kRight },
    { GDK_KEY_Down, vk::kDown },
    { GDK_KEY_KP_Down, vk::kDown },
    { GDK_KEY_Print, vk::kSnapshot },
    { GDK_KEY_Insert, vk::kInsert },
    { GDK_KEY_KP_Insert, vk::kInsert },
    { GDK_KEY_Delete, vk::kDelete },
    { GDK_KEY_KP_Delete, vk::kDelete },
    { GDK_KEY_Super_L, vk::kLWin },
    { GDK_KEY_Super_R, vk::kRWin },
    { GDK_KEY_Menu, vk::kApps },
    { GDK_KEY_KP_Multiply, vk::kMultiply },
    { GDK_KEY_KP_Add, vk::kAdd },
    { GDK_KEY_KP_Separator, vk::kSeparator },
    { GDK_KEY_KP_Subtract, vk::kSubtract },
    { GDK_KEY_KP_Decimal, vk::kDecimal },
    { GDK_KEY_KP_Divide, vk::kDivide },
    { GDK_KEY_Num_Lock, vk::kNumLock },
    { GDK_KEY_Scroll_Lock, vk::kScroll },
};

// Punctuation keys, by the character on their unshifted level (US positions).
constexpr NamedKey kPunctuationKeys[] = {
    { GDK_KEY_semicolon, 186 },
    { GDK_KEY_equal, 187 },
    { GDK_KEY_plus, 187 },
    { GDK_KEY_comma, 188 },
    { GDK_KEY_minus, 189 },
    { GDK_KEY_period, 190 },
    { GDK_KEY_slash, 191 },
    { GDK_KEY_grave, 192 },
    { GDK_KEY_bracketleft, 219 },
    { GDK_KEY_backslash, 220 },
    { GDK_KEY_bracketright, 221 },
    { GDK_KEY_apostrophe, 222 },
    { GDK_KEY_less, 226 },
};

// Keypad digits and F1–F24 are computed by offset because GDK numbers each range consecutively,
// e.g. GDK_KEY_KP_3 gives vk::kNumpad0 + 3. Everything else is a linear search of kNamedKeys, and
// 0 tells VirtualKeyFor to try its next rule.
uint16_t NamedCode(uint32_t keyval)
{
    if (keyval >= GDK_KEY_KP_0 && keyval <= GDK_KEY_KP_9)
        return static_cast<uint16_t>(vk::kNumpad0 + (keyval - GDK_KEY_KP_0));
    if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F24)
        return static_cast<uint16_t>(vk::kF1 + (keyval - GDK_KEY_F1));
    for (const NamedKey& k : kNamedKeys)
        if (k.keyval == keyval)
            return k.code;
    return 0;
}

// Lowercase letters fold to the uppercase code, e.g. GDK_KEY_c gives 'A' + 2 = 67. Uppercase
// letters and digits already carry their ASCII value as keyval.
uint16_t LetterOrDigitCode(uint32_t keyval)
{
    if (keyval >= GDK_KEY_a && keyval <= GDK_KEY_z)
        return static_cast<uint16_t>('A' + (keyval - GDK_KEY_a));
    if (keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z)
        return static_cast<uint16_t>(keyval);
    if (keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9)
        return static_cast<uint16_t>(keyval);
    return 0;
}

// Accepts digits only, at any shift level, for the AZERTY rule in VirtualKeyFor.
uint16_t DigitCode(uint32_t keyval)
{
    return keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9 ? static_cast<uint16_t>(keyval) : 0;
}

// Linear search of kPunctuationKeys; plus and equal both give 187, so either character found on a
// key yields the same code.
uint16_t PunctuationCode(uint32_t keyval)
{
    for (const NamedKey& k : kPunctuationKeys)
        if (k.keyval == keyval)
            return k.code;
    return 0;
}

struct CursorEntry {
    int32_t number;
    CursorShape shape;
};

// Several numbers share a theme name and fallback. Numbers absent here (e.g. -10) resolve to entry
// 0 through CursorShapeFor.
constexpr CursorEntry kCursors[] = {
    { 0, { "default", CursorFallback::LeftPtr } },
    { -1, { "none", CursorFallback::Blank } },
    { -2, { "default", CursorFallback::LeftPtr } },
    { -3, { "crosshair", CursorFallback::Crosshair } },
    { -4, { "text", CursorFallback::Xterm } },
    { -5, { "move", CursorFallback::Fleur } },
    { -6, { "nesw-resize", CursorFallback::BottomLeftCorner } },
    { -7, { "ns-resize", CursorFallback::SbVDoubleArrow } },
    { -8, { "nwse-resize", CursorFallback::BottomRightCorner } },
    { -9, { "ew-resize", CursorFallback::SbHDoubleArrow } },
    { -11, { "wait", CursorFallback::Watch } },
    { -12, { "grabbing", CursorFallback::Fleur } },
    { -13, { "no-drop", CursorFallback::XCursor } },
    { -14, { "col-resize", CursorFallback::SbHDoubleArrow } },
    { -15, { "row-resize", CursorFallback::SbVDoubleArrow } },
    { -16, { "copy", CursorFallback::Fleur } },
    { -17, { "progress", CursorFallback::Watch } },
    { -18, { "not-allowed", CursorFallback::XCursor } },
    { -19, { "progress", CursorFallback::Watch } },
    { -20, { "help", CursorFallback::QuestionArrow } },
    { -21, { "pointer", CursorFallback::Hand2 } },
    { -22, { "move", CursorFallback::Fleur } },
};

} // namespace

// Each held modifier maps to one flag; button1, button2 and button3 become Left, Middle and Right.
ShiftState ShiftFromModifiers(const RawModifiers& m)
{
    ShiftState s;
    if (m.shift)
        s.Add(ShiftFlag::Shift);
    if (m.ctrl)
        s.Add(ShiftFlag::Ctrl);
    if (m.alt)
        s.Add(ShiftFlag::Alt);
    if (m.meta)
        s.Add(ShiftFlag::Meta);
    if (m.button1)
        s.Add(ShiftFlag::Left);
    if (m.button2)
        s.Add(ShiftFlag::Middle);
    if (m.button3)
        s.Add(ShiftFlag::Right);
    return s;
}

// Converts the window system's before-the-event state into the after state. Example: a Left press
// with nothing held gives {Left}; the Left release, reported with button1 still set, gives an
// empty state.
ShiftState ShiftForButton(const RawModifiers& modifiers, MouseButton button, bool press)
{
    ShiftState s = ShiftFromModifiers(modifiers);
    const ShiftFlag flag = button == MouseButton::Left ? ShiftFlag::Left
        : button == MouseButton::Right                 ? ShiftFlag::Right
                                                       : ShiftFlag::Middle;
    return press ? s.Add(flag) : s.Remove(flag);
}

std::optional<MouseButton> MouseButtonFromNumber(uint32_t button)
{
    switch (button) {
    case 1:
        return MouseButton::Left;
    case 2:
        return MouseButton::Middle;
    case 3:
        return MouseButton::Right;
    default:
        return std::nullopt;
    }
}

// First match wins: the event's own named or keypad keyval, then a level-0 letter or digit in any
// group, then a digit at any level, then level-0 punctuation, and last the event keyval itself.
// Example: Ctrl+C on a Cyrillic layout has a Cyrillic keyval, but the key's Latin group holds 'c'
// at level 0, giving 67.
uint16_t VirtualKeyFor(uint32_t keyval, std::span<const KeyEntry> hardwareEntries)
{
    if (uint16_t code = NamedCode(keyval))
        return code;
    for (const KeyEntry& e : hardwareEntries)
        if (e.level == 0)
            if (uint16_t code = LetterOrDigitCode(e.keyval))
                return code;
    // Layouts whose number row types symbols unshifted (AZERTY) still carry the digit.
    for (const KeyEntry& e : hardwareEntries)
        if (uint16_t code = DigitCode(e.keyval))
            return code;
    for (const KeyEntry& e : hardwareEntries)
        if (e.level == 0)
            if (uint16_t code = PunctuationCode(e.keyval))
                return code;
    if (uint16_t code = LetterOrDigitCode(keyval))
        return code;
    return PunctuationCode(keyval);
}

// Tests the virtual key rather than the keyval, so Ctrl+C types 3 ('C' - 'A' + 1) on any layout.
// Ctrl+Alt combinations skip this rule.
std::optional<char16_t> SynthesizedChar(uint32_t keyval, uint16_t virtualKey, const RawModifiers& modifiers)
{
    if (modifiers.ctrl && !modifiers.alt && virtualKey >= 'A' && virtualKey <= 'Z')
        return static_cast<char16_t>(virtualKey - 'A' + 1);
    switch (keyval) {
    case GDK_KEY_BackSpace:
        return modifiers.ctrl ? u'\x7F' : u'\b';
    case GDK_KEY_Tab:
    case GDK_KEY_ISO_Left_Tab:
    case GDK_KEY_KP_Tab:
        return u'\t';
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
        return modifiers.ctrl ? u'\n' : u'\r';
    case GDK_KEY_Escape:
        return u'\x1B';
    default:
        return std::nullopt;
    }
}

uint32_t KeyvalFromName(std::string_view name)
{
    // gdk_keyval_from_name needs a NUL-terminated string, which a string_view need not be.
    const std::string copy(name);
    const guint keyval = gdk_keyval_from_name(copy.c_str());
    return keyval == GDK_KEY_VoidSymbol ? 0 : keyval;
}

int32_t WheelAccumulator::Step(bool up)
{
    // Dropping the smooth remainder keeps a partial smooth scroll from leaking into the next
    // notch.
    m_rest = 0;
    return up ? 120 : -120;
}

// A non-finite delta returns 0 and leaves the remainder untouched.
int32_t WheelAccumulator::Smooth(double deltaY)
{
    if (!std::isfinite(deltaY))
        return 0;
    // Positive deltaY (down) accumulates negatively. Example: deltaY 0.004 three times gives
    // -0.48, -0.96, -1.44; the third call returns -1 and carries -0.44.
    m_rest += -120.0 * deltaY;
    const double whole = std::trunc(m_rest);
    // A runaway device must not overflow the delta; anything beyond a few thousand notches is noise.
    const double limited = std::fmax(-2e9, std::fmin(2e9, whole));
    m_rest -= whole;
    return static_cast<int32_t>(limited);
}

// The time difference is unsigned, so it survives a wrap of the millisecond clock: from 4294967290
// to 10 is 16. The interval must be strictly shorter than timeMs, while the distance limit is
// inclusive.
bool ClickTracker::Press(MouseButton button, double x, double y, uint32_t timeMs)
{
    // Measured from the press before: the first of a pair, or the double click itself.
    const bool follows = button == m_button && static_cast<uint32_t>(timeMs - m_time) < m_settings.timeMs
        && std::fabs(x - m_x) <= m_settings.distance && std::fabs(y - m_y) <= m_settings.distance;
    // A triple needs the previous press to have completed a double and this press to follow it. A
    // single non-following press cancels that chance.
    m_triple = m_afterDouble && follows;
    m_afterDouble = false;
    // The completing press clears m_pending, so the next press opens a new pair. The position and
    // time move to the double click, so a triple is measured from it.
    if (m_pending && follows) {
        m_pending = false;
        m_afterDouble = true;
        m_x = x;
        m_y = y;
        m_time = timeMs;
        return true;
    }
    // Any press that completes nothing becomes the first of a possible pair for its own button.
    m_pending = true;
    m_button = button;
    m_x = x;
    m_y = y;
    m_time = timeMs;
    return false;
}

CursorShape CursorShapeFor(int32_t cursorNumber)
{
    for (const CursorEntry& e : kCursors)
        if (e.number == cursorNumber)
            return e.shape;
    // Unknown numbers fall back to the first entry, the default arrow.
    return kCursors[0].shape;
}

// Each row is split into maximal runs of pixels whose alpha exceeds minAlpha, and each run becomes
// one rectangle one row high. Example with minAlpha 0: row y with alphas 0,255,255,0,200 gives
// {1,y,3,y+1} and {4,y,5,y+1}. An invalid frame gives no rectangles.
std::vector<Rect> AlphaRuns(const FrameView& frame, uint8_t minAlpha)
{
    std::vector<Rect> runs;
    if (!frame.IsValid())
        return runs;
    for (int32_t y = 0; y < frame.height; ++y) {
        // The row offset is computed in size_t so that y * stride cannot overflow int32_t on tall
        // frames. Rows are stride bytes apart, with the alpha in the fourth byte of each 4-byte
        // pixel.
        const uint8_t* row = frame.pixels + static_cast<size_t>(y) * static_cast<size_t>(frame.stride);
        int32_t x = 0;
        while (x < frame.width) {
            while (x < frame.width && row[x * 4 + 3] <= minAlpha)
                ++x;
            const int32_t start = x;
            while (x < frame.width && row[x * 4 + 3] > minAlpha)
                ++x;
            if (x > start)
                runs.push_back(Rect { start, y, x, y + 1 });
        }
    }
    return runs;
}

} // namespace platform::ui
