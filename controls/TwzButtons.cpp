/*
 * Implements a family of push buttons on a shared base class. The base tracks a left press through
 * move and release, flips state for stays-pressed buttons, and runs a timed auto-repeat. On click
 * it hands a non-zero modal result to the host form. Glyph, corner and color variants keep their
 * settings in fields and push them into named parts of the loaded style whenever ApplyStyle runs,
 * and their setters call ApplyStyle again. The property tables register published properties and
 * their defaults with the class registry. Color and popup buttons open blocking dialogs or menus
 * after a click, and first check that the button still exists.
 */
#include "controls/TwzButtons.h"

#include "controls/TwzFormLink.h"
#include "controls/TwzImageList.h"
#include "graphics/Colors.h"
#include "graphics/Geometry.h"
#include "graphics/TwzBitmap.h"
#include "graphics/TwzBounds.h"
#include "graphics/TwzBrush.h"
#include "graphics/TwzFont.h"
#include "graphics/TwzPathData.h"
#include "graphics/TwzTimer.h"
#include "platform/rtl/ClassInfo.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/PopupMenuComponent.h"
#include "ui2d/IwzScene.h"
#include "ui2d/Library2D.h"
#include "ui2d/TwzAction.h"
#include "ui2d/TwzImage.h"
#include "ui2d/TwzPathShape.h"
#include "ui2d/TwzShape.h"

#include <cmath>
#include <optional>

namespace {

constexpr uint16_t kKeyEnter = 13;
constexpr uint16_t kKeyEscape = 27;
constexpr uint16_t kKeySpace = 32;
/// The wait before the first repeated click, then the time between repeated clicks.
constexpr uint32_t kRepeatDelayMs = 500;
constexpr uint32_t kRepeatIntervalMs = 100;

// Rows shared by the button property tables. The two parameters let a class register its own
// default for CanFocused and RepeatClick; kCustomButtonProps expands it with focus on and repeat
// off.
#define TWZ_CUSTOM_BUTTON_ROWS(CanFocusedDefault, RepeatClickDefault)                                        \
    RTL_PROP(TwzControl, Action, Component, nullptr), RTL_PROP(TwzControl, AutoTranslate, Boolean, true),    \
        RTL_PROP(TwzCustomButton, StaysPressed, Boolean, false),                                             \
        RTL_PROP(TwzCustomButton, IsPressed, Boolean, false),                                                \
        RTL_PROP(TwzVisualObject, CanFocused, Boolean, CanFocusedDefault),                                   \
        RTL_PROP(TwzVisualObject, DisableFocusEffect, Boolean, false),                                       \
        RTL_PROP(TwzControl, TabOrder, Integer, -1), RTL_PROP(TwzTextControl, Font, Class, rtl::kNoDefault), \
        RTL_PROP(TwzCustomButton, ModalResult, Integer, 0),                                                  \
        RTL_PROP(TwzTextControl, TextAlign, Enum, wzTextAlignCenter),                                        \
        RTL_PROP(TwzTextControl, Text, WideString, rtl::kNoDefault),                                         \
        RTL_PROP(TwzCustomButton, RepeatClick, Boolean, RepeatClickDefault),                                 \
        RTL_PROP(TwzControl, Resource, String, "")

constexpr rtl::TPropInfo kCustomButtonProps[] = {
    TWZ_CUSTOM_BUTTON_ROWS(true, false),
};

constexpr rtl::TPropInfo kButtonProps[] = {
    RTL_PROP(TwzButton, Default, Boolean, false),
    RTL_PROP(TwzButton, Cancel, Boolean, false),
};

// Overrides the two shared defaults so they match what the TwzSpeedButton constructor sets: no
// focus and auto-repeat on.
constexpr rtl::TPropInfo kSpeedButtonProps[] = {
    RTL_PROP(TwzVisualObject, CanFocused, Boolean, false),
    RTL_PROP(TwzCustomButton, RepeatClick, Boolean, true),
};

constexpr rtl::TPropInfo kPathButtonProps[] = {
    RTL_PROP(TwzPathButton, Path, Class, rtl::kNoDefault),
    RTL_PROP(TwzPathButton, PathLayout, Enum, wzGlyphLeft),
    RTL_PROP(TwzPathButton, PathSize, Float, 32.0),
    RTL_PROP(TwzPathButton, PathSpacing, Float, 0.0),
    RTL_PROP(TwzPathButton, PathPadding, Float, 2.0),
    RTL_PROP(TwzPathButton, PathStrokeThickness, Float, 1.0),
    RTL_PROP(TwzPathButton, PathFill, Class, rtl::kNoDefault),
    RTL_PROP(TwzPathButton, PathStroke, Class, rtl::kNoDefault),
    RTL_PROP(TwzPathButton, PathStrokeCap, Enum, wzCapFlat),
    RTL_PROP(TwzPathButton, PathStrokeDash, Enum, wzDashSolid),
    RTL_PROP(TwzPathButton, PathStrokeJoin, Enum, wzJoinMiter),
};

// AutoTranslate defaults to false here, matching the TwzColorButton constructor, which turns it
// off.
constexpr rtl::TPropInfo kColorButtonProps[] = {
    RTL_PROP(TwzColorButton, Color, String, "#FF000000").WithTypeName("TwzColor"),
    RTL_PROP(TwzColorButton, UseStandardDialog, Boolean, true),
    RTL_PROP(TwzControl, AutoTranslate, Boolean, false),
};

constexpr rtl::TEventInfo kColorButtonEvents[] = {
    RTL_EVENT(TwzColorButton, OnChange),
};

// Brush editor that TwzColorButton uses when UseStandardDialog is false. It stays null until
// SetBrushDialogRunner installs one, and while it is null such a click opens nothing.
TwzBrushDialogRunner g_brushDialog = nullptr;

constexpr rtl::TPropInfo kPopupButtonProps[] = {
    RTL_PROP(TwzPopupButton, PopupMenu, Component, nullptr),
};

constexpr rtl::TPropInfo kBitmapButtonProps[] = {
    RTL_PROP(TwzBitmapButton, Bitmap, Class, rtl::kNoDefault),
    RTL_PROP(TwzBitmapButton, BitmapLayout, Enum, wzGlyphLeft),
    RTL_PROP(TwzBitmapButton, BitmapSpacing, Float, 0.0),
    RTL_PROP(TwzBitmapButton, BitmapSize, Float, 32.0),
    RTL_PROP(TwzBitmapButton, BitmapPadding, Float, 2.0),
};

constexpr rtl::TPropInfo kToolButtonProps[] = {
    RTL_PROP(TwzVisualObject, CanFocused, Boolean, false),
    RTL_PROP(TwzBitmapButton, BitmapLayout, Enum, wzGlyphTop),
};

// The radii are registered under lowercase names through explicit getter and setter. Corners asks
// IsCornersStored whether it needs storing.
constexpr rtl::TPropInfo kCornerButtonProps[] = {
    RTL_PROP_AS(TwzCornerButton, "yRadius", GetYRadius, SetYRadius, Float, 3.0),
    RTL_PROP_AS(TwzCornerButton, "xRadius", GetXRadius, SetXRadius, Float, 3.0),
    RTL_PROP(TwzCornerButton, Corners, Set, AllCorners, &TwzCornerButton::IsCornersStored),
    RTL_PROP(TwzCornerButton, CornerType, Enum, wzCornerRound),
};

constexpr rtl::TPropInfo kBitmapStateButtonProps[] = {
    RTL_PROP(TwzBitmapStateButton, Bitmap, Class, rtl::kNoDefault),
    RTL_PROP(TwzBitmapStateButton, BitmapHot, Class, rtl::kNoDefault),
    RTL_PROP(TwzBitmapStateButton, BitmapDown, Class, rtl::kNoDefault),
};

constexpr rtl::TPropInfo kToolPathButtonProps[] = {
    RTL_PROP(TwzVisualObject, CanFocused, Boolean, false),
    RTL_PROP(TwzPathButton, PathLayout, Enum, wzGlyphTop),
};

// Gives all four sides of the part's padding the same value. LayoutGlyph then overrides single
// sides.
void SetAllPadding(TwzVisualObject& part, float value)
{
    TwzBounds* padding = part.GetPadding();
    padding->SetLeft(value);
    padding->SetTop(value);
    padding->SetRight(value);
    padding->SetBottom(value);
}

} // namespace

RTL_IMPLEMENT_CLASS(TwzCustomButton, .props = kCustomButtonProps)
RTL_IMPLEMENT_CLASS(TwzButton, .props = kButtonProps)
RTL_IMPLEMENT_CLASS(TwzRoundButton)
RTL_IMPLEMENT_CLASS(TwzCircleButton)
RTL_IMPLEMENT_CLASS(TwzSpeedButton, .props = kSpeedButtonProps)
RTL_IMPLEMENT_CLASS(TwzPathButton, .props = kPathButtonProps)
RTL_IMPLEMENT_CLASS(TwzToolPathButton, .props = kToolPathButtonProps)
RTL_IMPLEMENT_CLASS(TwzColorButton, .props = kColorButtonProps, .events = kColorButtonEvents)
RTL_IMPLEMENT_CLASS(TwzPopupButton, .props = kPopupButtonProps)
RTL_IMPLEMENT_CLASS(TwzBitmapButton, .props = kBitmapButtonProps)
RTL_IMPLEMENT_CLASS(TwzToolButton, .props = kToolButtonProps)
RTL_IMPLEMENT_CLASS(TwzCornerButton, .props = kCornerButtonProps)
RTL_IMPLEMENT_CLASS(TwzBitmapStateButton, .props = kBitmapStateButtonProps)
RTL_IMPLEMENT_CLASS(TwzHudCornerButton)
RTL_IMPLEMENT_CLASS(TwzHudButton)
RTL_IMPLEMENT_CLASS(TwzHudRoundButton)
RTL_IMPLEMENT_CLASS(TwzHudCircleButton)
RTL_IMPLEMENT_CLASS(TwzHudSpeedButton)

// ---- TwzCustomButton ---------------------------------------------------------------------

TwzCustomButton::TwzCustomButton(rtl::TComponent* owner)
    : TwzTextControl(owner)
{
    // Defaults give an 80 by 22 focusable button. Derived constructors run after this and replace
    // size and focus where they differ.
    SetAutoTranslate(true);
    SetWidth(80);
    SetHeight(22);
    SetAutoCapture(true);
    SetCanFocused(true);
}

// Replays the style's IsPressed trigger animation and effect so the look follows m_isPressed. The
// mouse handlers call it after changing that flag, and ApplyStyle calls it so a freshly loaded
// style shows the current state.
void TwzCustomButton::SendPressed()
{
    StartTriggerAnimation(this, "IsPressed");
    ApplyTriggerEffect(this, "IsPressed");
}

void TwzCustomButton::SetIsPressed(bool value)
{
    // Only a stays-pressed button accepts a pressed state from code. For example,
    // SetIsPressed(true) with StaysPressed false leaves the button unpressed and plays nothing.
    if (!m_staysPressed || value == m_isPressed)
        return;
    m_isPressed = value;
    SendPressed();
}

void TwzCustomButton::SetData(const rtl::TValue& value)
{
    // A method value replaces the OnClick handler; any other value is ignored.
    if (VariantIsMethod(value))
        OnClick = VariantToMethod<rtl::TNotifyEvent>(value);
}

void TwzCustomButton::Click()
{
    // A button freed by the handler of its press, double click or key closes no dialog.
    if (IsFreed())
        return;
    // The modal result reaches the host form before the inherited click runs. A result of 0 leaves
    // the form alone, and with no host form the result is dropped.
    if (m_modalResult != 0) {
        if (IwzFormLink* form = controls::FindHostForm(*this))
            form->SetModalResult(m_modalResult);
    }
    Inherited::Click();
}

void TwzCustomButton::DblClick()
{
    // After the inherited handling, a double click also clicks the button.
    Inherited::DblClick();
    Click();
}

void TwzCustomButton::MouseDown(TMouseButton button, TShiftState shift, float x, float y)
{
    Inherited::MouseDown(button, shift, x, y);
    // Only the left button presses; other buttons get just the inherited handling.
    if (button != TMouseButton::Left)
        return;
    m_pressing = true;
    if (m_staysPressed) {
        // A stays-pressed button flips its state on each press and keeps it through the release.
        m_isPressed = !m_isPressed;
    } else {
        m_isPressed = true;
        // Auto-repeat: the timer is created once, owned by the button, and re-armed on every press
        // with the long first delay and RepeatFirst as its handler. It is disabled while it is
        // being reconfigured.
        if (m_repeatClick) {
            if (!m_repeatTimer)
                m_repeatTimer = new TwzTimer(this);
            m_repeatTimer->SetEnabled(false);
            m_repeatTimer->SetInterval(kRepeatDelayMs);
            rtl::TNotifyEvent first;
            first.Bind<&TwzCustomButton::RepeatFirst>(this);
            m_repeatTimer->SetOnTimer(first);
            m_repeatTimer->SetEnabled(true);
        }
    }
    SendPressed();
}

// First timer event: switches the handler to RepeatTick and the interval to kRepeatIntervalMs, so
// later events come every 100 ms until MouseUp disables the timer.
void TwzCustomButton::RepeatFirst(rtl::TObject*)
{
    rtl::TNotifyEvent tick;
    tick.Bind<&TwzCustomButton::RepeatTick>(this);
    m_repeatTimer->SetOnTimer(tick);
    m_repeatTimer->SetInterval(kRepeatIntervalMs);
}

void TwzCustomButton::RepeatTick(rtl::TObject*)
{
    Click();
}

void TwzCustomButton::MouseMove(TShiftState shift, float x, float y, float deltaX, float deltaY)
{
    Inherited::MouseMove(shift, x, y, deltaX, deltaY);
    // Drag tracking applies only while the left button is held after a press on this button, and
    // never in stays-pressed mode, where the state set at press time stays.
    if (!shift.Has(platform::ui::ShiftFlag::Left) || !m_pressing || m_staysPressed)
        return;
    // Leaving the bounds shows the button as released, and coming back shows it pressed again.
    // With width 80 and height 22, a point at x 85 counts as outside.
    const bool inside = PointInRect({ x, y }, { 0, 0, GetWidth(), GetHeight() });
    if (inside != m_isPressed) {
        m_isPressed = inside;
        SendPressed();
    }
}

void TwzCustomButton::MouseUp(TMouseButton button, TShiftState shift, float x, float y)
{
    // Release work happens only for a press that began here. It ends auto-repeat and returns an
    // ordinary button to unpressed; a stays-pressed button keeps the state MouseDown gave it.
    if (m_pressing) {
        if (m_repeatTimer)
            m_repeatTimer->SetEnabled(false);
        m_pressing = false;
        if (!m_staysPressed) {
            m_isPressed = false;
            SendPressed();
        }
    }
    Inherited::MouseUp(button, shift, x, y);
}

void TwzCustomButton::KeyDown(uint16_t& key, char16_t& keyChar, TShiftState shift)
{
    Inherited::KeyDown(key, keyChar, shift);
    // Enter and Space click the button. The key is left unchanged, unlike in DialogKey.
    if (key == kKeyEnter || key == kKeySpace)
        Click();
}

void TwzCustomButton::ApplyStyle()
{
    Inherited::ApplyStyle();
    SendPressed();
}

// ---- TwzButton and its variants ----------------------------------------------------------

void TwzButton::DialogKey(uint16_t& key, TShiftState shift)
{
    Inherited::DialogKey(key, shift);
    // A Default button answers Enter and a Cancel button answers Escape. Zeroing the key marks it
    // handled before the click runs. A button set as both answers either key.
    if ((m_default && key == kKeyEnter) || (m_cancel && key == kKeyEscape)) {
        key = 0;
        Click();
    }
}

TwzCircleButton::TwzCircleButton(rtl::TComponent* owner)
    : TwzButton(owner)
{
    SetWidth(21);
    SetHeight(21);
}

TwzSpeedButton::TwzSpeedButton(rtl::TComponent* owner)
    : TwzCustomButton(owner)
{
    // A speed button takes no focus, repeats while held and starts with no caption.
    SetCanFocused(false);
    SetRepeatClick(true);
    SetWidth(23);
    SetHeight(23);
    SetText(u"");
}

// ---- glyph layout ------------------------------------------------------------------------

namespace controls {

// Docks a glyph part to one side of its parent. The padding is first the same on all sides, then
// the side away from the docked edge gets the spacing instead. For example, wzGlyphLeft with size
// 32, spacing 4 and padding 2 gives width 32, padding 2 on the left, top and bottom, and padding 4
// on the right. For wzGlyphCenter both dimensions take the size and all four sides take the
// spacing, so the padding argument has no effect.
void LayoutGlyph(TwzVisualObject& part, TwzButtonLayout layout, float size, float spacing, float padding)
{
    SetAllPadding(part, padding);
    TwzBounds* p = part.GetPadding();
    switch (layout) {
    case wzGlyphLeft:
        part.SetAlign(vaLeft);
        part.SetWidth(size);
        p->SetRight(spacing);
        break;
    case wzGlyphRight:
        part.SetAlign(vaRight);
        part.SetWidth(size);
        p->SetLeft(spacing);
        break;
    case wzGlyphTop:
        part.SetAlign(vaTop);
        part.SetHeight(size);
        p->SetBottom(spacing);
        break;
    case wzGlyphBottom:
        part.SetAlign(vaBottom);
        part.SetHeight(size);
        p->SetTop(spacing);
        break;
    case wzGlyphCenter:
        part.SetAlign(vaCenter);
        part.SetWidth(size);
        part.SetHeight(size);
        SetAllPadding(part, spacing);
        break;
    }
}

} // namespace controls

// ---- TwzPathButton -----------------------------------------------------------------------

TwzPathButton::TwzPathButton(rtl::TComponent* owner)
    : TwzCustomButton(owner)
    , m_path(std::make_unique<TwzPathData>())
    , m_pathFill(std::make_unique<TwzBrush>(wzBrushSolid, 0xFFFFFFFF))
    , m_pathStroke(std::make_unique<TwzBrush>(wzBrushSolid, 0xFF000000))
{
    // Edits made inside the owned path data or either owned brush reach the button through these
    // bindings.
    m_path->OnChanged.Bind<&TwzPathButton::GlyphChanged>(this);
    m_pathFill->OnChanged.Bind<&TwzPathButton::GlyphChanged>(this);
    m_pathStroke->OnChanged.Bind<&TwzPathButton::GlyphChanged>(this);
    SetWidth(50);
    SetHeight(60);
}

TwzPathButton::~TwzPathButton() = default;

// Repaints and pushes the glyph into the style again after the path or a brush changes in place.
void TwzPathButton::GlyphChanged(rtl::TObject*)
{
    InvalidateObject();
    ApplyStyle();
}

// Shared setter for glyph settings. An equal value does nothing, and while the component is
// loading a new value is only stored, so a form load does not restyle once per property.
template <class T> void TwzPathButton::Change(T& field, T value)
{
    if (field == value)
        return;
    field = value;
    if (!IsLoading())
        ApplyStyle();
}

// Copies the given data into the owned path rather than keeping the pointer, so the caller keeps
// ownership of value. A null value is ignored.
void TwzPathButton::SetPath(TwzPathData* value)
{
    if (value)
        m_path->Assign(*value);
}

// Unlike the Change setters, a layout change restyles even while loading.
void TwzPathButton::SetPathLayout(TwzButtonLayout value)
{
    if (value == m_pathLayout)
        return;
    m_pathLayout = value;
    ApplyStyle();
}

void TwzPathButton::SetPathSize(float value)
{
    Change(m_pathSize, value);
}
void TwzPathButton::SetPathSpacing(float value)
{
    Change(m_pathSpacing, value);
}
void TwzPathButton::SetPathPadding(float value)
{
    Change(m_pathPadding, value);
}
void TwzPathButton::SetPathStrokeThickness(float value)
{
    Change(m_pathStrokeThickness, value);
}
void TwzPathButton::SetPathStrokeCap(TwzStrokeCap value)
{
    Change(m_pathStrokeCap, value);
}
void TwzPathButton::SetPathStrokeDash(TwzStrokeDash value)
{
    Change(m_pathStrokeDash, value);
}
void TwzPathButton::SetPathStrokeJoin(TwzStrokeJoin value)
{
    Change(m_pathStrokeJoin, value);
}

// As with SetPath, the brush is copied into the owned one and a null value is ignored.
void TwzPathButton::SetPathFill(TwzBrush* value)
{
    if (value)
        m_pathFill->Assign(*value);
}

void TwzPathButton::SetPathStroke(TwzBrush* value)
{
    if (value)
        m_pathStroke->Assign(*value);
}

void TwzPathButton::ApplyStyle()
{
    Inherited::ApplyStyle();
    // Each part is looked up by name in the current style, and a step is skipped when its part is
    // missing or of another type. The path shape receives the owned path data and brushes along
    // with the stroke settings.
    if (auto* path = dynamic_cast<TwzPath*>(FindResource("path"))) {
        path->SetPathData(m_path.get());
        path->SetFill(m_pathFill.get());
        path->SetStroke(m_pathStroke.get());
        path->SetStrokeThickness(m_pathStrokeThickness);
        path->SetStrokeCap(m_pathStrokeCap);
        path->SetStrokeJoin(m_pathStrokeJoin);
        path->SetStrokeDash(m_pathStrokeDash);
    }
    TwzObject* found = FindResource("pathowner");
    if (TwzVisualObject* owner = found ? found->AsVisual() : nullptr) {
        // With no path data the glyph owner is only padded and given no alignment; otherwise
        // LayoutGlyph docks it.
        if (m_path->IsEmpty()) {
            SetAllPadding(*owner, m_pathPadding);
            owner->SetAlign(vaNone);
        } else {
            controls::LayoutGlyph(*owner, m_pathLayout, m_pathSize, m_pathSpacing, m_pathPadding);
        }
    }
    found = FindResource("text");
    // The text part gets the same padding as the glyph part.
    if (TwzVisualObject* text = found ? found->AsVisual() : nullptr)
        SetAllPadding(*text, m_pathPadding);
}

TwzToolPathButton::TwzToolPathButton(rtl::TComponent* owner)
    : TwzPathButton(owner)
{
    // Tool variant: takes no focus and puts the glyph above the text, matching
    // kToolPathButtonProps.
    SetCanFocused(false);
    SetPathLayout(wzGlyphTop);
}

// ---- TwzColorButton ----------------------------------------------------------------------

void SetBrushDialogRunner(TwzBrushDialogRunner runner)
{
    // Installs the brush editor for color buttons not set to the standard dialog; passing null
    // turns that path off again.
    g_brushDialog = runner;
}

TwzColorButton::TwzColorButton(rtl::TComponent* owner)
    : TwzCustomButton(owner)
{
    SetAutoTranslate(false);
}

void TwzColorButton::SetColor(const std::string& value)
{
    // Always stores the color and notifies, even when the text equals the current color; OnChange
    // is held back only while loading. If a style is applied, the cached fill part shows the new
    // color at once.
    m_color = value;
    if (TwzShape* fill = m_fillPart.Get())
        fill->GetFill()->SetColor(m_color);
    if (!IsLoading())
        OnChange(this);
}

void TwzColorButton::ApplyStyle()
{
    Inherited::ApplyStyle();
    if (auto* fill = dynamic_cast<TwzShape*>(FindResource("fill"))) {
        // Caches the style's fill shape so that SetColor can update it without another lookup.
        m_fillPart = fill;
        fill->GetFill()->SetColor(m_color);
    }
}

void TwzColorButton::FreeStyle()
{
    // Cleared before the base frees the style, so a SetColor call in between writes only m_color
    // until the next ApplyStyle caches a new part.
    m_fillPart = nullptr;
    Inherited::FreeStyle();
}

void TwzColorButton::Click()
{
    // Watches the button so that its freeing during the click handler or a dialog can be detected
    // afterwards.
    rtl::Watch<TwzColorButton> self(this);
    Inherited::Click();
    // A button its click handler freed opens no dialog.
    if (!self)
        return;
    if (m_useStandardDialog) {
        // The window system's dialog speaks 0x00BBGGRR: red and blue change places and the
        // alpha is dropped on the way in and forced opaque on the way back.
        const TwzColor argb = TextToColor(m_color);
        // For example, a color 0xFF112233 is offered as 0x00332211, and choosing 0x00332211 stores
        // 0xFF112233. An empty result leaves the color unchanged.
        const uint32_t bgr = ((argb & 0xFF) << 16) | (argb & 0xFF00) | ((argb >> 16) & 0xFF);
        const std::optional<uint32_t> chosen = platform::ui::Dialogs::ChooseColor(bgr);
        // The dialog ran the loop, whose teardown may have taken the button.
        if (!chosen || !self)
            return;
        const uint32_t c = *chosen;
        SetColor(ColorToText(0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF)));
        return;
    }
    // Otherwise the installed editor edits a solid brush seeded with the current color. The color
    // is taken back only when the runner returns true and the button still exists.
    if (!g_brushDialog)
        return;
    TwzBrush brush(wzBrushSolid, 0xFF000000);
    brush.SetColor(m_color);
    if (g_brushDialog(brush) && self)
        SetColor(brush.GetColor());
}

// ---- TwzPopupButton ----------------------------------------------------------------------

void TwzPopupButton::SetPopupMenu(platform::ui::PopupMenuComponent* value)
{
    m_popupMenu.Set(value);
}

void TwzPopupButton::Notification(rtl::TComponent* component, rtl::TOperation operation)
{
    Inherited::Notification(component, operation);
    // Forwards each component notification to the menu link as well as to the base.
    m_popupMenu.Notification(component, operation);
}

void TwzPopupButton::Click()
{
    Inherited::Click();
    // The menu blocks: not for a button its click handler freed.
    if (IsFreed() || !m_popupMenu || !GetScene())
        return;
    // Opens the menu at the button's bottom-left corner. The local point (0, height) goes to scene
    // and then screen coordinates, and is rounded to whole pixels, so 120.5 becomes 121.
    const TwzPoint scenePoint = LocalToAbsolute({ 0, GetHeight() });
    const TwzPoint screen = GetScene()->LocalToScreen(scenePoint);
    m_popupMenu->Popup(
        static_cast<int32_t>(std::lround(screen.X)), static_cast<int32_t>(std::lround(screen.Y)));
}

// ---- TwzBitmapButton, TwzToolButton ------------------------------------------------------

TwzBitmapButton::TwzBitmapButton(rtl::TComponent* owner)
    : TwzCustomButton(owner)
    , m_bitmap(std::make_unique<TwzBitmap>(1, 1))
{
    // A bitmap no wider or higher than 1 pixel counts as empty. ApplyStyle gives it no alignment,
    // and ActionChange fills it from the action's images only while its width is at most 1.
    m_bitmap->OnChange.Bind<&TwzBitmapButton::BitmapChanged>(this);
    SetWidth(50);
    SetHeight(60);
}

TwzBitmapButton::~TwzBitmapButton() = default;

void TwzBitmapButton::BitmapChanged(rtl::TObject*)
{
    InvalidateObject();
    ApplyStyle();
}

template <class T> void TwzBitmapButton::Change(T& field, T value)
{
    if (field == value)
        return;
    field = value;
    if (!IsLoading())
        ApplyStyle();
}

// Copied into the owned bitmap, as with SetPath; a null value is ignored.
void TwzBitmapButton::SetBitmap(TwzBitmap* value)
{
    if (value)
        m_bitmap->Assign(*value);
}

// Like the path layout, this restyles even while loading.
void TwzBitmapButton::SetBitmapLayout(TwzButtonLayout value)
{
    if (value == m_bitmapLayout)
        return;
    m_bitmapLayout = value;
    ApplyStyle();
}

void TwzBitmapButton::SetBitmapSpacing(float value)
{
    Change(m_bitmapSpacing, value);
}
void TwzBitmapButton::SetBitmapSize(float value)
{
    Change(m_bitmapSize, value);
}
void TwzBitmapButton::SetBitmapPadding(float value)
{
    Change(m_bitmapPadding, value);
}

// Takes the glyph from the action's image list unless the button already holds a bitmap wider than
// 1 pixel. The image index must name an existing image: with 3 images, indexes 0 to 2 are used,
// while 3 or -1 leave the button as it is. The glyph size becomes the list's image width before
// the bitmap is copied in.
void TwzBitmapButton::ActionChange(rtl::TObject* sender, bool checkDefaults)
{
    Inherited::ActionChange(sender, checkDefaults);
    const auto* action = dynamic_cast<TwzAction*>(sender);
    if (!action || m_bitmap->GetWidth() > 1)
        return;
    const TwzActionList* list = action->GetActionList();
    const auto* images = list ? dynamic_cast<TwzImageList*>(list->GetImages()) : nullptr;
    const int32_t index = action->GetImageIndex();
    if (!images || index < 0 || index >= images->Count())
        return;
    SetBitmapSize(static_cast<float>(images->GetWidth()));
    SetBitmap(images->GetBitmap(index));
}

void TwzBitmapButton::ApplyStyle()
{
    Inherited::ApplyStyle();
    if (auto* image = dynamic_cast<TwzImage*>(FindResource("image"))) {
        image->SetBitmap(m_bitmap.get());
        SetAllPadding(*image, m_bitmapPadding);
        // A bitmap 1 pixel wide or high is left unaligned. A larger one is docked by LayoutGlyph,
        // which then replaces the padding just set.
        if (m_bitmap->GetWidth() <= 1 || m_bitmap->GetHeight() <= 1)
            image->SetAlign(vaNone);
        else
            controls::LayoutGlyph(*image, m_bitmapLayout, m_bitmapSize, m_bitmapSpacing, m_bitmapPadding);
    }
    TwzObject* found = FindResource("text");
    if (TwzVisualObject* text = found ? found->AsVisual() : nullptr)
        SetAllPadding(*text, m_bitmapPadding);
}

TwzToolButton::TwzToolButton(rtl::TComponent* owner)
    : TwzBitmapButton(owner)
{
    // Tool variant: takes no focus and puts the bitmap above the text, matching kToolButtonProps.
    SetCanFocused(false);
    SetBitmapLayout(wzGlyphTop);
}

// ---- TwzCornerButton ---------------------------------------------------------------------

TwzCornerButton::TwzCornerButton(rtl::TComponent* owner)
    : TwzCustomButton(owner)
{ }

// Each corner setter stores a changed value and restyles at once, even while loading; an equal
// value does nothing.
void TwzCornerButton::SetYRadius(float value)
{
    if (value == m_yRadius)
        return;
    m_yRadius = value;
    ApplyStyle();
}

void TwzCornerButton::SetXRadius(float value)
{
    if (value == m_xRadius)
        return;
    m_xRadius = value;
    ApplyStyle();
}

void TwzCornerButton::SetCorners(TwzCorners value)
{
    if (value == m_corners)
        return;
    m_corners = value;
    ApplyStyle();
}

void TwzCornerButton::SetCornerType(TwzCornerType value)
{
    if (value == m_cornerType)
        return;
    m_cornerType = value;
    ApplyStyle();
}

void TwzCornerButton::ApplyStyle()
{
    Inherited::ApplyStyle();
    // The corner settings apply only when the style's Background part is a rectangle.
    if (auto* background = dynamic_cast<TwzRectangle*>(FindResource("Background"))) {
        background->SetCornerType(m_cornerType);
        background->SetCorners(m_corners);
        background->SetXRadius(m_xRadius);
        background->SetYRadius(m_yRadius);
    }
}

// ---- TwzBitmapStateButton ----------------------------------------------------------------

TwzBitmapStateButton::TwzBitmapStateButton(rtl::TComponent* owner)
    : TwzCustomButton(owner)
    , m_bitmap(std::make_unique<TwzBitmap>(1, 1))
    , m_bitmapDown(std::make_unique<TwzBitmap>(1, 1))
    , m_bitmapHot(std::make_unique<TwzBitmap>(1, 1))
{
    m_bitmap->OnChange.Bind<&TwzBitmapStateButton::BitmapChanged>(this);
    SetWidth(64);
    SetHeight(64);
}

TwzBitmapStateButton::~TwzBitmapStateButton() = default;

void TwzBitmapStateButton::MouseEnter()
{
    // Hovering changes which bitmap Paint picks, so both entering and leaving repaint.
    Inherited::MouseEnter();
    InvalidateObject();
}

void TwzBitmapStateButton::MouseLeave()
{
    Inherited::MouseLeave();
    InvalidateObject();
}

void TwzBitmapStateButton::StartTriggerAnimation(TwzObject* instance, const std::string& trigger)
{
    Inherited::StartTriggerAnimation(instance, trigger);
    // Any trigger whose name contains IsPressed repaints, because Paint chooses the down bitmap
    // from the pressed state itself.
    if (trigger.find("IsPressed") != std::string::npos)
        InvalidateObject();
}

void TwzBitmapStateButton::Paint()
{
    TwzCanvas* canvas = GetCanvas();
    if (!canvas)
        return;
    // Pressed wins over hover, so a button pressed with the mouse over it draws the down bitmap.
    TwzBitmap* bitmap = GetIsPressed() ? m_bitmapDown.get()
        : GetIsMouseOver()             ? m_bitmapHot.get()
                                       : m_bitmap.get();
    // A bitmap with no width or no height draws nothing.
    if (bitmap->GetWidth() <= 0 || bitmap->GetHeight() <= 0)
        return;
    const TwzRect source { 0, 0, static_cast<float>(bitmap->GetWidth()),
        static_cast<float>(bitmap->GetHeight()) };
    const TwzRect local = GetLocalRect();
    TwzRect r = source;
    // When RectFit returns at most 1, the fitted rect is dropped and the bitmap is drawn at its
    // own size, centred in the button. Otherwise it is drawn into the rect RectFit computed.
    if (RectFit(r, local) <= 1) {
        r = source;
        RectCenter(r, local);
    }
    canvas->DrawBitmap(bitmap, source, r, GetAbsoluteOpacity());
}
