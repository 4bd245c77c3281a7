/*
 * A single-line text edit control, built on TwzControl with controls::TextEditor as a second base.
 * MeasureWidth, EditFrame, CaretMoved and Typing are the box's side of the editing, while text,
 * caret and selection are read through base methods. ApplyStyle hooks PaintText onto the style's
 * "content" part and copies its "foreground" and "selection" brushes, so the text is painted in
 * that part's coordinates. Mouse and key input go to the inherited handlers first, then to the
 * Edit* methods. Edits are committed at focus loss: EnterFocus clears Modified, SetText sets it,
 * and KillFocus calls Change, which reports only a modified text.
 */
#include "controls/TwzTextBox.h"

#include "graphics/Geometry.h"
#include "graphics/TwzBrush.h"
#include "graphics/TwzFont.h"
#include "platform/rtl/ClassInfo.h"
#include "platform/rtl/Text.h"
#include "ui2d/IwzScene.h"
#include "ui2d/Library2D.h"
#include "ui2d/TwzBrushObject.h"
#include "ui2d/TwzContent.h"

#include <algorithm>
#include <cstdint>

namespace {

// One value for the property default and the constructor, so a stored box and a new box agree.
constexpr int32_t kIBeamCursor = -4;
// Caret height per point of font size: a 12-point font gives a caret 15 high.
constexpr float kCaretHeightPerPoint = 1.25f;

constexpr rtl::TPropInfo kTextBoxProps[] = {
    RTL_PROP(TwzControl, BindingSource, Component, nullptr),
    RTL_PROP(TwzControl, Resource, String, ""),
    RTL_PROP(TwzControl, TabOrder, Integer, -1),
    RTL_PROP(TwzVisualObject, CanFocused, Boolean, true),
    RTL_PROP(TwzVisualObject, DisableFocusEffect, Boolean, false),
    RTL_PROP(TwzVisualObject, Cursor, Integer, kIBeamCursor).WithTypeName("TCursor"),
    RTL_PROP(TwzVisualObject, Width, Float, 100.0),
    RTL_PROP(TwzVisualObject, Height, Float, 21.0),
    RTL_PROP(TwzTextBox, Text, WideString, u""),
    RTL_PROP(TwzTextBox, Font, Class, rtl::kNoDefault),
    RTL_PROP(TwzTextBox, TextAlign, Enum, wzTextAlignNear),
    RTL_PROP(TwzTextBox, Password, Boolean, false),
    RTL_PROP(TwzTextBox, ReadOnly, Boolean, false),
};

constexpr rtl::TEventInfo kTextBoxEvents[] = {
    RTL_EVENT(TwzTextBox, OnChange),
    RTL_EVENT(TwzTextBox, OnChangeTracking),
    RTL_EVENT(TwzTextBox, OnTyping),
};

} // namespace

RTL_IMPLEMENT_CLASS(TwzTextBox, .props = kTextBoxProps, .events = kTextBoxEvents)
RTL_IMPLEMENT_CLASS(TwzRoundTextBox)
RTL_IMPLEMENT_CLASS(TwzHudTextBox)
RTL_IMPLEMENT_CLASS(TwzHudRoundTextBox)

TwzTextBox::TwzTextBox(rtl::TComponent* owner)
    : TwzControl(owner)
    , controls::TextEditor(static_cast<rtl::TComponent&>(*this))
    , m_fontFill(std::make_unique<TwzBrush>(wzBrushSolid, 0xFF000000))
    , m_font(std::make_unique<TwzFont>())
    , m_selectionFill(std::make_unique<TwzBrush>(wzBrushSolid, 0x802A8ADF))
{
    // Any change to the box's font repaints it.
    m_font->OnChanged.Bind<&TwzTextBox::FontChangedEvent>(this);
    SetCanFocused(true);
    SetCursor(kIBeamCursor);
    SetAutoCapture(true);
    SetWidth(100);
    SetHeight(21);
}

TwzTextBox::~TwzTextBox() = default;

// ---- properties ------------------------------------------------------------------------------

void TwzTextBox::SetText(const std::u16string& value)
{
    // Equal text changes nothing and does not set Modified.
    if (value == GetText())
        return;
    StoreText(value);
    // The caret is kept within the text: cutting 10 characters down to 4 with the caret at 10
    // moves it to 4.
    if (GetCaretPosition() > static_cast<int32_t>(value.size()))
        SetCaretPosition(static_cast<int32_t>(value.size()));
    // OnChangeTracking fires at once (not while loading), whereas OnChange waits for Change at
    // focus loss; Modified is set either way.
    if (!IsLoading())
        OnChangeTracking(this);
    SetModified(true);
    InvalidateObject();
}

void TwzTextBox::StoreShownText(const std::u16string& value)
{
    // Replaces the text without OnChangeTracking or Modified, clamping the caret the same way
    // SetText does.
    StoreText(value);
    if (GetCaretPosition() > static_cast<int32_t>(value.size()))
        StoreCaret(static_cast<int32_t>(value.size()));
    InvalidateObject();
}

void TwzTextBox::SetFont(TwzFont* value)
{
    // Null is ignored; otherwise the values are copied into the box's own font object, which keeps
    // its change handler.
    if (value)
        m_font->Assign(*value);
}

void TwzTextBox::SetTextAlign(TwzTextAlign value)
{
    if (value == m_textAlign)
        return;
    m_textAlign = value;
    InvalidateObject();
}

void TwzTextBox::SetPassword(bool value)
{
    if (value == GetPassword())
        return;
    StorePassword(value);
    InvalidateObject();
}

void TwzTextBox::FontChanged()
{
    InvalidateObject();
}

// ---- commit and bound values -----------------------------------------------------------------

void TwzTextBox::Change()
{
    // Nothing fires unless the text was modified since the focus was taken; bound controls are
    // updated before OnChange.
    if (!GetModified())
        return;
    if (!BoundControls().empty())
        UpdateBinding();
    OnChange(this);
}

rtl::TValue TwzTextBox::GetData()
{
    return GetText();
}

void TwzTextBox::SetData(const rtl::TValue& value)
{
    // A method value replaces the OnChange handler instead of setting text; any other value
    // becomes text through UTF-8.
    if (VariantIsMethod(value)) {
        OnChange = VariantToMethod<rtl::TNotifyEvent>(value);
        return;
    }
    SetText(rtl::Utf8ToUtf16(ui2d::VariantToText(value)));
}

void TwzTextBox::Typing()
{
    OnTyping(this);
}

// ---- style and painting ----------------------------------------------------------------------

void TwzTextBox::ApplyStyle()
{
    Inherited::ApplyStyle();
    // PaintText is hooked onto the content part; the foreground and selection brushes are copied
    // only when the style has them, so otherwise the constructor's fills stay.
    if (auto* content = dynamic_cast<TwzContent*>(FindResource("content")))
        content->OnPaint.Bind<&TwzTextBox::PaintText>(this);
    if (auto* foreground = dynamic_cast<TwzBrushObject*>(FindResource("foreground"));
        foreground && foreground->GetBrush())
        m_fontFill->Assign(*foreground->GetBrush());
    if (auto* selection = dynamic_cast<TwzBrushObject*>(FindResource("selection"));
        selection && selection->GetBrush())
        m_selectionFill->Assign(*selection->GetBrush());
    InvalidateObject();
}

TwzRect TwzTextBox::ContentRect()
{
    // The content part's local corners are mapped to absolute and back into the box's coordinates;
    // with no content part the box's own rect is used.
    auto* content = dynamic_cast<TwzVisualObject*>(FindResource("content"));
    if (!content)
        return GetLocalRect();
    const TwzRect local = content->GetLocalRect();
    const TwzPoint topLeft = AbsoluteToLocal(content->LocalToAbsolute({ local.Left, local.Top }));
    const TwzPoint bottomRight = AbsoluteToLocal(content->LocalToAbsolute({ local.Right, local.Bottom }));
    return { topLeft.X, topLeft.Y, bottomRight.X, bottomRight.Y };
}

float TwzTextBox::MeasureWidth(std::u16string_view text)
{
    TwzCanvas* canvas = GetCanvas();
    if (!canvas || text.empty())
        return 0;
    // The canvas is shared with everything the host paints: its font comes back afterwards.
    TwzFont saved;
    saved.Assign(canvas->GetFont());
    canvas->GetFont().Assign(*m_font);
    const TwzRect content = ContentRect();
    // The right edge is set far out and word wrap is off, so the measured r.Right is the end of
    // the text: content left 3 and r.Right 53 give 50.
    TwzRect r { content.Left, content.Top, 10000, content.Bottom };
    const TwzRect clip = r;
    canvas->MeasureText(r, clip, text, false, wzTextAlignNear, wzTextAlignCenter);
    canvas->GetFont().Assign(saved);
    return std::max(0.0f, r.Right - content.Left);
}

controls::TextEditFrame TwzTextBox::EditFrame()
{
    const TwzRect content = ContentRect();
    return { content.Left, RectWidth(content), m_textAlign };
}

void TwzTextBox::CaretMoved()
{
    if (!GetIsFocused() || !m_showCaret)
        return;
    const TwzRect content = ContentRect();
    const float height = kCaretHeightPerPoint * m_font->GetSize();
    SetCaretSize({ 2, height });
    // The 2-wide caret sits one unit left of the character boundary and is centred vertically:
    // content from 0 to 21 and a caret 15 high give y 3.
    SetCaretPos({ GetCharX(GetCaretPosition()) - 1, (content.Top + content.Bottom - height) / 2 });
    SetCaretColor(m_fontFill->GetSolidColor());
}

void TwzTextBox::PaintText(rtl::TObject* sender, TwzCanvas* canvas, const TwzRect& rect)
{
    auto* part = dynamic_cast<TwzVisualObject*>(sender);
    if (!canvas || !part)
        return;
    // Painting runs in the part's coordinates while the editor's positions are in the box's;
    // toPart converts between them.
    auto toPart = [&](const TwzPoint& p) { return part->AbsoluteToLocal(LocalToAbsolute(p)); };
    const float opacity = GetAbsoluteOpacity();
    canvas->GetFont().Assign(*m_font);
    canvas->GetFill().Assign(*m_fontFill);
    if (!GetPassword()) {
        TwzRect r = rect;
        // Near-aligned text gets half the font size of extra room on the right, 6 for a 12-point
        // font.
        if (m_textAlign == wzTextAlignNear)
            r.Right += m_font->GetSize() / 2;
        canvas->FillText(r, r, VisibleText(), false, opacity, m_textAlign, wzTextAlignCenter);
    } else {
        // The dots start where the caret's x puts the first visible character, so that they
        // line up with the caret however far the line is scrolled.
        const float pitch = CharWidth();
        // Each dot is one unit smaller than the character pitch, leaving a gap: a pitch of 8 draws
        // 7-unit dots 8 apart, stopping at the rect's right edge.
        const float side = pitch - 1;
        if (side > 0) {
            const int32_t count = static_cast<int32_t>(VisibleText().size());
            const float top = (rect.Top + rect.Bottom - side) / 2;
            float x = toPart({ GetCharX(GetFirstVisible() - 1), 0 }).X;
            for (int32_t i = 0; i < count && x < rect.Right; ++i) {
                canvas->FillEllipse({ x, top, x + side, top + side }, opacity);
                x += pitch;
            }
        }
    }
    // The selection shows only while the box is focused.
    if (GetIsFocused() && GetSelLength() > 0) {
        canvas->GetFill().Assign(*m_selectionFill);
        const TwzRect content = ContentRect();
        const TwzPoint from = toPart({ GetCharX(GetSelStart()), content.Top });
        // Start plus length is summed in 64 bits and capped at INT32_MAX, so the sum cannot wrap.
        const int64_t end = std::min<int64_t>(int64_t(GetSelStart()) + GetSelLength(), INT32_MAX);
        const TwzPoint to = toPart({ GetCharX(static_cast<int32_t>(end)) + 1, content.Bottom });
        canvas->FillRect({ from.X, from.Y, to.X, to.Y }, 0, 0, {}, opacity);
    }
}

// ---- input -------------------------------------------------------------------------------------

void TwzTextBox::DblClick()
{
    Inherited::DblClick();
    SelectAll();
}

void TwzTextBox::MouseDown(TMouseButton button, TShiftState shift, float x, float y)
{
    Inherited::MouseDown(button, shift, x, y);
    if (button != TMouseButton::Left)
        return;
    // Only the left button starts an editor press; moves and releases reach the editor for every
    // button.
    EditMouseDown(x, shift);
}

void TwzTextBox::MouseMove(TShiftState shift, float x, float y, float deltaX, float deltaY)
{
    Inherited::MouseMove(shift, x, y, deltaX, deltaY);
    EditMouseMove(x);
}

void TwzTextBox::MouseUp(TMouseButton button, TShiftState shift, float x, float y)
{
    Inherited::MouseUp(button, shift, x, y);
    EditMouseUp();
}

void TwzTextBox::KeyDown(uint16_t& key, char16_t& keyChar, TShiftState shift)
{
    Inherited::KeyDown(key, keyChar, shift);
    EditKeyDown(key, keyChar, shift);
}

void TwzTextBox::ContextMenu(const TwzPoint& point)
{
    // The object's own menu blocks in a loop of its own, which may free the box.
    rtl::Watch<TwzTextBox> self(this);
    Inherited::ContextMenu(point);
    // If the inherited menu freed the box, nothing of it may be touched.
    if (!self)
        return;
    IwzScene* scene = GetScene();
    // No edit menu at design time.
    if (scene && scene->GetDesignTime())
        return;
    PopupEditMenu(point);
}

void TwzTextBox::EnterFocus()
{
    Inherited::EnterFocus();
    // Modified is reset on entry, so the Change at focus loss reports only edits made during this
    // focus.
    SetModified(false);
    if (m_showCaret)
        ShowCaret();
    SelectAll();
}

void TwzTextBox::KillFocus()
{
    if (m_showCaret)
        HideCaret();
    Inherited::KillFocus();
    // The caret goes before the inherited focus loss, and Change runs after it.
    Change();
}
