/*
 * Number-entry text boxes that keep a float value between Min and Max, show it with the user's
 * decimal separator, and read it back from typed text. SetValue clamps the value and shows it with
 * fixed decimals. Change parses the typed text, clamps it, and rewrites it in a shorter general
 * form before the base class's change handling runs. Up and Down keys step the value; TwzNumberBox
 * also steps it by mouse drags and ends each drag with a Change, and TwzSpinBox steps it with the
 * minus and plus buttons found in its style. The property tables list Value last, so streamed
 * limits apply first.
 */
#include "controls/TwzNumberBox.h"

#include "controls/TwzButtons.h"
#include "graphics/TwzBrush.h"
#include "graphics/TwzCorners.h"
#include "platform/rtl/ClassInfo.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Text.h"
#include "platform/ui/Locale.h"
#include "ui2d/Library2D.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

namespace vk = platform::ui::vk;

constexpr uint32_t kDragBarColor = 0xAA505050;
constexpr float kDragBarThickness = 5;
// More fraction digits than a single-precision value has would only show noise.
constexpr int32_t kMaxDecimalDigits = 20;

// Rows shared by both property tables; each table then adds its own rows and ends with Value.
#define TWZ_NUMBER_BOX_ROWS                                                                                  \
    RTL_PROP(TwzTextBox, Text, WideString, u"", false),                                                      \
        RTL_PROP(controls::NumberTextBox, Min, Float, rtl::kNoDefault),                                      \
        RTL_PROP(controls::NumberTextBox, Max, Float, rtl::kNoDefault),                                      \
        RTL_PROP(controls::NumberTextBox, DecimalDigits, Integer, 2),                                        \
        RTL_PROP(TwzTextBox, ShowCaret, Boolean, true)

constexpr rtl::TPropInfo kNumberBoxProps[] = {
    TWZ_NUMBER_BOX_ROWS,
    RTL_PROP(TwzNumberBox, ValueType, Enum, rtl::kNoDefault),
    RTL_PROP(TwzNumberBox, HorzIncrement, Float, rtl::kNoDefault),
    RTL_PROP(TwzNumberBox, VertIncrement, Float, rtl::kNoDefault),
    // Last: a stored value is limited by the Min and Max read before it.
    RTL_PROP(controls::NumberTextBox, Value, Float, rtl::kNoDefault),
};

// Value again comes last, for the same reason as in the number box table.
constexpr rtl::TPropInfo kSpinBoxProps[] = {
    TWZ_NUMBER_BOX_ROWS,
    RTL_PROP(TwzSpinBox, ValueType, Enum, rtl::kNoDefault),
    RTL_PROP(TwzSpinBox, Increment, Float, rtl::kNoDefault),
    RTL_PROP(TwzTextBox, TextAlign, Enum, wzTextAlignCenter),
    RTL_PROP(controls::NumberTextBox, Value, Float, rtl::kNoDefault),
};

// True for whole values; false for NaN.
bool IsWhole(float value)
{
    return std::trunc(value) == value;
}

/// The whole part of a value as digits. A float reaches far beyond 64-bit integers (3.4E38),
/// where Trunc would saturate and show 9223372036854775807 for 1E30. Adding zero turns the
/// whole part of -0.5 into 0, never "-0".
std::u16string WholeText(float value)
{
    return rtl::Utf8ToUtf16(rtl::FormatFixed(std::trunc(static_cast<double>(value)) + 0.0, 0));
}

/// Exponent notation with up to 15 significant digits and no trailing zeros ("1.5E-7").
std::string ExponentText(double value)
{
    char buffer[64];
    const auto [ptr, ec]
        = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 14);
    std::string text = ec == std::errc() ? std::string(buffer, ptr) : rtl::FormatShortest(value);
    const size_t e = text.find('e');
    // Text with no exponent, such as "inf", is returned as it is.
    if (e == std::string::npos)
        return text;
    // Example: 1.5e-7 comes out as "1.50000000000000e-07". The mantissa loses its zeros and point
    // to become "1.5", and atoi drops the exponent's sign and leading zeros, giving "1.5E-7".
    std::string mantissa = text.substr(0, e);
    if (mantissa.find('.') != std::string::npos) {
        while (!mantissa.empty() && mantissa.back() == '0')
            mantissa.pop_back();
        if (!mantissa.empty() && mantissa.back() == '.')
            mantissa.pop_back();
    }
    const int exponent = std::atoi(text.c_str() + e + 1);
    return mantissa + "E" + std::to_string(exponent);
}

/// The general text of a committed value, with "." as the separator.
std::string GeneralText(float single)
{
    const double value = single;
    // Zero, including negative zero, shows as "0".
    if (value == 0)
        return "0";
    const double magnitude = std::fabs(value);
    // Very small, very large and non-finite values use the exponent form; the rest use fixed
    // notation.
    if (magnitude < 0.00001 || magnitude >= 1e15 || !std::isfinite(value))
        return ExponentText(value);
    // Ten decimals, then cut (not rounded) after the 15th digit. Example: 123456.789f is
    // 123456.7890625 as a double, "123456.7890625000" in fixed form, cut to "123456.789062500",
    // then trimmed to "123456.7890625".
    std::string text = rtl::FormatFixed(value, 10);
    int digits = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            continue;
        if (++digits == 15) {
            text.resize(i + 1);
            break;
        }
    }
    // Zeros are trimmed only when there is a point. Below 1E15 the integer part has at most 15
    // digits, so the cut never reaches it.
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0')
            text.pop_back();
        if (text.back() == '.')
            text.pop_back();
    }
    return text;
}

std::u16string WithUserSeparator(const std::string& text)
{
    std::string shown = text;
    const size_t dot = shown.find('.');
    // Only the first point is replaced.
    if (dot != std::string::npos)
        shown.replace(dot, 1, platform::ui::UserDecimalSeparator());
    return rtl::Utf8ToUtf16(shown);
}

} // namespace

RTL_IMPLEMENT_CLASS(TwzNumberBox, .props = kNumberBoxProps)
RTL_IMPLEMENT_CLASS(TwzSpinBox, .props = kSpinBoxProps)
RTL_IMPLEMENT_CLASS(TwzHudNumberBox)
RTL_IMPLEMENT_CLASS(TwzHudSpinBox)

// ---- the shared number model -------------------------------------------------------------------

namespace controls {

NumberTextBox::NumberTextBox(rtl::TComponent* owner)
    : TwzTextBox(owner)
{
    m_decimalDigits = 2;
    // The filter admits only digits, both separators and signs.
    SetFilter(u"0123456789.,-+");
    m_max = 10;
    // The text is set directly, since SetValue does nothing for a value equal to the current one.
    SetText(u"0");
    SetValue(0);
}

std::u16string NumberTextBox::ValueText(float value) const
{
    // Whole values, and every value of an integer box, show without decimals, so an integer box
    // shows 2.7 as "2" while it keeps the value 2.7.
    if (IsWhole(value) || m_valueType == wzValueInteger)
        return WholeText(value);
    // Fixed decimals, with the count clamped to 0..20.
    const int decimals = std::clamp(m_decimalDigits, 0, kMaxDecimalDigits);
    return rtl::Utf8ToUtf16(
        platform::ui::FormatUserNumber(value, decimals, platform::ui::UserDecimalSeparator()));
}

std::u16string NumberTextBox::CommittedText(float value) const
{
    // After a commit the text uses the general form instead of fixed decimals.
    if (IsWhole(value) || m_valueType == wzValueInteger)
        return WholeText(value);
    return WithUserSeparator(GeneralText(value));
}

void NumberTextBox::SetValue(float value)
{
    // Not a number has no place between the limits and would show as "nan".
    if (value == m_value || std::isnan(value))
        return;
    m_value = value;
    // Max is applied before Min, so with Min above Max the value ends at Min. Example: with Min 0
    // and Max 10, 12 becomes 10.
    if (m_value > m_max)
        m_value = m_max;
    if (m_value < m_min)
        m_value = m_min;
    // The new text replaces the old and the selection collapses to its start; no change event is
    // raised here.
    StoreShownText(ValueText(m_value));
    StoreSelection(RawSelStart(), 0);
    InvalidateObject();
}

void NumberTextBox::Change()
{
    const std::string typed = rtl::Utf16ToUtf8(GetText());
    // Typed text that does not parse leaves the value as it was, and the text is rewritten from
    // that value.
    if (std::optional<double> parsed
        = platform::ui::ParseUserNumber(typed, platform::ui::UserDecimalSeparator())) {
        // Clamping happens in double, before the value is narrowed to float.
        double limited = *parsed;
        if (limited > m_max)
            limited = m_max;
        if (limited < m_min)
            limited = m_min;
        m_value = static_cast<float>(limited);
    }
    StoreShownText(CommittedText(m_value));
    InvalidateObject();
    TwzTextBox::Change();
}

rtl::TValue NumberTextBox::GetData()
{
    return double(m_value);
}

void NumberTextBox::SetData(const rtl::TValue& value)
{
    // A method value binds the OnChange handler instead of setting the value.
    if (VariantIsMethod(value)) {
        OnChange = VariantToMethod<rtl::TNotifyEvent>(value);
        return;
    }
    // A number is taken directly, or else parsed from text; a value that is neither is ignored.
    std::optional<double> number = rtl::FromValue<double>(value);
    if (!number)
        number = rtl::TryStrToFloat(ui2d::VariantToText(value));
    if (number)
        SetValue(static_cast<float>(*number));
}

void NumberTextBox::KeyDown(uint16_t& key, char16_t& keyChar, TShiftState shift)
{
    // Up and Down step the value by KeyStep through SetValue, which clamps it, and are consumed
    // without reaching the base class.
    if (key == vk::kUp || key == vk::kDown) {
        SetValue(key == vk::kUp ? m_value + KeyStep() : m_value - KeyStep());
        key = 0;
        return;
    }
    TwzTextBox::KeyDown(key, keyChar, shift);
}

} // namespace controls

// ---- TwzNumberBox ------------------------------------------------------------------------------

TwzNumberBox::TwzNumberBox(rtl::TComponent* owner)
    : controls::NumberTextBox(owner)
{
    // A vertical drag step is 5 and a horizontal one 1 by default; capture keeps moves coming
    // while the pointer is outside the box.
    m_vertIncrement = 5;
    m_horzIncrement = 1;
    SetAutoCapture(true);
}

void TwzNumberBox::MouseDown(TMouseButton button, TShiftState shift, float x, float y)
{
    TwzTextBox::MouseDown(button, shift, x, y);
    if (button != TMouseButton::Left)
        return;
    // Only the left button starts a drag; each move decides its own axis.
    m_dragging = true;
    m_lastDragPoint = { x, y };
    m_verticalDrag = false;
}

void TwzNumberBox::MouseMove(TShiftState shift, float x, float y, float deltaX, float deltaY)
{
    TwzTextBox::MouseMove(shift, x, y, deltaX, deltaY);
    if (!m_dragging)
        return;
    if (!shift.Has(platform::ui::ShiftFlag::Left)) {
        // The button went up where this box did not hear of it: the drag ends as a release
        // would end it, and the move changes nothing.
        EndDrag();
        return;
    }
    const float h = x - m_lastDragPoint.X;
    const float v = y - m_lastDragPoint.Y;
    if (h == 0 && v == 0)
        return;
    // Each move steps once by one increment, whatever its distance, along the axis that moved
    // more; ties go horizontal. Moving down or left lowers the value. Example: from (10,10) to
    // (13,12) the horizontal move is larger, so the value rises by HorzIncrement.
    if (std::fabs(h) < std::fabs(v)) {
        SetValue(y >= m_lastDragPoint.Y ? GetValue() - m_vertIncrement : GetValue() + m_vertIncrement);
        m_verticalDrag = true;
    } else {
        SetValue(x <= m_lastDragPoint.X ? GetValue() - m_horzIncrement : GetValue() + m_horzIncrement);
        m_verticalDrag = false;
    }
    SetModified(true);
    // The last point follows each move, so steps count move events, not distance.
    m_lastDragPoint = { x, y };
    InvalidateObject();
}

void TwzNumberBox::MouseUp(TMouseButton button, TShiftState shift, float x, float y)
{
    TwzTextBox::MouseUp(button, shift, x, y);
    if (m_dragging)
        EndDrag();
}

void TwzNumberBox::EndDrag()
{
    m_dragging = false;
    ReleaseCapture();
    // The drag ends with Change, which commits the value's text and runs the base change handling.
    Change();
    InvalidateObject();
}

void TwzNumberBox::PaintChildren()
{
    TwzTextBox::PaintChildren();
    // The bar is drawn only during a drag.
    TwzCanvas* canvas = m_dragging ? GetCanvas() : nullptr;
    if (!canvas)
        return;
    canvas->SetMatrix(GetAbsoluteMatrix());
    canvas->GetFill().SetStyle(wzBrushSolid);
    canvas->GetFill().SetSolidColor(kDragBarColor);
    TwzRect r = GetLocalRect();
    r = { r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1 };
    // A vertical drag shows a bar along the right edge and a horizontal one along the bottom,
    // inset by one. Example: a 100 by 21 box gives a vertical bar from x 94 to 99.
    if (m_verticalDrag)
        r.Left = r.Right - kDragBarThickness;
    else
        r.Top = r.Bottom - kDragBarThickness;
    canvas->FillRect(r, 1, 1, AllCorners, GetAbsoluteOpacity());
}

// ---- TwzSpinBox --------------------------------------------------------------------------------

TwzSpinBox::TwzSpinBox(rtl::TComponent* owner)
    : controls::NumberTextBox(owner)
{
    SetTextAlign(wzTextAlignCenter);
    m_increment = 1;
}

void TwzSpinBox::SetValueType(TwzValueType value)
{
    if (value == GetValueType())
        return;
    StoreValueType(value);
    // Switching to integers resets a fractional increment, so 0.5 becomes 1.
    if (value == wzValueInteger && !IsWhole(m_increment))
        m_increment = 1;
}

void TwzSpinBox::ApplyStyle()
{
    TwzTextBox::ApplyStyle();
    // Either button may be missing from the style; only the buttons found get click handlers.
    m_minusButton = dynamic_cast<TwzCustomButton*>(FindResource("minusbutton"));
    m_plusButton = dynamic_cast<TwzCustomButton*>(FindResource("plusbutton"));
    if (m_minusButton)
        m_minusButton->OnClick.Bind<&TwzSpinBox::MinusClick>(this);
    if (m_plusButton)
        m_plusButton->OnClick.Bind<&TwzSpinBox::PlusClick>(this);
}

void TwzSpinBox::FreeStyle()
{
    TwzTextBox::FreeStyle();
    // The style's buttons go away with it, so the pointers are cleared.
    m_minusButton = nullptr;
    m_plusButton = nullptr;
}

void TwzSpinBox::MinusClick(rtl::TObject*)
{
    // Focus moves to the box, then the value steps; SetValue clamps it.
    FocusObject();
    SetValue(GetValue() - m_increment);
}

void TwzSpinBox::PlusClick(rtl::TObject*)
{
    FocusObject();
    SetValue(GetValue() + m_increment);
}
