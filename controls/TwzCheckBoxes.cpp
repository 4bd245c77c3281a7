/*
 * Implements two-state controls on a shared toggle base, plus a group box and a close button. The
 * base turns a left press that is released inside the control into a flip of IsChecked. Each
 * committed change goes through CommitChecked, which plays the IsChecked trigger and raises
 * OnChange. Check boxes also flip on Enter or Space, and the path check box hands its owned mark
 * to the style's checkmark part. Checking a radio button unchecks the siblings under the same
 * parent that share its group name. The close button closes its host form on release.
 */
#include "controls/TwzCheckBoxes.h"

#include "controls/TwzFormLink.h"
#include "graphics/Geometry.h"
#include "graphics/TwzFont.h"
#include "graphics/TwzPathData.h"
#include "platform/rtl/ClassInfo.h"
#include "platform/rtl/LiveSnapshot.h"
#include "ui2d/Library2D.h"
#include "ui2d/TwzPathShape.h"

namespace {

constexpr uint16_t kKeyEnter = 13;
constexpr uint16_t kKeySpace = 32;

constexpr const char* kCheckMark = "M 341.236,311.738 L 309.372,342.676 L 291.667,325.488 L 291.667,304.863 "
                                   "L 309.372,321.997 L 341.236,291.113 Z";

// Rows shared by the check box and radio button property tables.
#define TWZ_TOGGLE_ROWS(Cls)                                                                                 \
    RTL_PROP(TwzToggleControl, IsPressed, Boolean, false, false),                                            \
        RTL_PROP(TwzToggleControl, IsChecked, Boolean, false),                                               \
        RTL_PROP(TwzControl, AutoTranslate, Boolean, true),                                                  \
        RTL_PROP(TwzControl, BindingSource, Component, nullptr),                                             \
        RTL_PROP(TwzVisualObject, CanFocused, Boolean, true),                                                \
        RTL_PROP(TwzVisualObject, DisableFocusEffect, Boolean, false),                                       \
        RTL_PROP(TwzControl, TabOrder, Integer, -1), RTL_PROP(TwzTextControl, Font, Class, rtl::kNoDefault), \
        RTL_PROP(TwzTextControl, TextAlign, Enum, wzTextAlignNear),                                          \
        RTL_PROP(TwzTextControl, Text, WideString, rtl::kNoDefault),                                         \
        RTL_PROP(TwzControl, Resource, String, "")

constexpr rtl::TPropInfo kCheckBoxProps[] = {
    TWZ_TOGGLE_ROWS(TwzCheckBox),
};

constexpr rtl::TEventInfo kToggleEvents[] = {
    RTL_EVENT(TwzToggleControl, OnChange),
};

constexpr rtl::TPropInfo kPathCheckBoxProps[] = {
    RTL_PROP(TwzPathCheckBox, Path, Class, rtl::kNoDefault),
};

constexpr rtl::TPropInfo kRadioButtonProps[] = {
    TWZ_TOGGLE_ROWS(TwzRadioButton),
    RTL_PROP(TwzRadioButton, GroupName, String, ""),
};

constexpr rtl::TPropInfo kGroupBoxProps[] = {
    RTL_PROP(TwzControl, AutoTranslate, Boolean, true),
    RTL_PROP(TwzTextControl, Font, Class, rtl::kNoDefault),
    RTL_PROP(TwzTextControl, TextAlign, Enum, wzTextAlignCenter),
    RTL_PROP(TwzTextControl, Text, WideString, rtl::kNoDefault),
    RTL_PROP(TwzControl, Resource, String, ""),
};

constexpr rtl::TPropInfo kCloseButtonProps[] = {
    RTL_PROP(TwzCloseButton, CloseForm, Boolean, true),
};

// Hit test in the object's own coordinates, from (0, 0) to its width and height.
bool InsideLocal(const TwzVisualObject& object, float x, float y)
{
    return PointInRect({ x, y }, { 0, 0, object.GetWidth(), object.GetHeight() });
}

} // namespace

RTL_IMPLEMENT_CLASS(TwzCheckBox, .props = kCheckBoxProps, .events = kToggleEvents)
RTL_IMPLEMENT_CLASS(TwzPathCheckBox, .props = kPathCheckBoxProps)
RTL_IMPLEMENT_CLASS(TwzRadioButton, .props = kRadioButtonProps, .events = kToggleEvents)
RTL_IMPLEMENT_CLASS(TwzGroupBox, .props = kGroupBoxProps)
RTL_IMPLEMENT_CLASS(TwzCloseButton, .props = kCloseButtonProps)
RTL_IMPLEMENT_CLASS(TwzSizeGrip)
RTL_IMPLEMENT_CLASS(TwzHudCheckBox)
RTL_IMPLEMENT_CLASS(TwzHudRadioButton)
RTL_IMPLEMENT_CLASS(TwzHudGroupBox)
RTL_IMPLEMENT_CLASS(TwzHudCloseButton)
RTL_IMPLEMENT_CLASS(TwzHudSizeGrip)

// ---- TwzToggleControl --------------------------------------------------------------------

TwzToggleControl::TwzToggleControl(rtl::TComponent* owner)
    : TwzTextControl(owner)
{
    // Defaults give a focusable 120 by 19 control with near-aligned text.
    SetAutoTranslate(true);
    SetAutoCapture(true);
    SetCanFocused(true);
    SetTextAlign(wzTextAlignNear);
    SetWidth(120);
    SetHeight(19);
}

// Stores the value, plays the IsChecked trigger and raises OnChange. It has no equality check, so
// each caller decides whether a change happened.
void TwzToggleControl::CommitChecked(bool value)
{
    m_isChecked = value;
    StartTriggerAnimation(this, "IsChecked");
    OnChange(this);
}

void TwzToggleControl::SetIsChecked(bool value)
{
    // An equal value does nothing and raises no OnChange.
    if (value == m_isChecked)
        return;
    CommitChecked(value);
}

rtl::TValue TwzToggleControl::GetData()
{
    return m_isChecked;
}

void TwzToggleControl::SetData(const rtl::TValue& value)
{
    // A method value becomes the OnChange handler and a bool sets the state directly. Anything
    // else is converted to text, where only True, true, 1 and -1 mean checked, so "yes" or "TRUE"
    // unchecks.
    if (VariantIsMethod(value)) {
        OnChange = VariantToMethod<rtl::TNotifyEvent>(value);
        return;
    }
    if (const bool* b = std::get_if<bool>(&value)) {
        SetIsChecked(*b);
        return;
    }
    const std::string text = ui2d::VariantToText(value);
    SetIsChecked(text == "True" || text == "true" || text == "1" || text == "-1");
}

void TwzToggleControl::MouseDown(TMouseButton button, TShiftState shift, float x, float y)
{
    TwzTextControl::MouseDown(button, shift, x, y);
    // A left press only shows the pressed look; the checked state changes at release.
    if (button != TMouseButton::Left)
        return;
    m_pressing = true;
    m_isPressed = true;
    StartTriggerAnimation(this, "IsPressed");
}

void TwzToggleControl::MouseMove(TShiftState shift, float x, float y, float deltaX, float deltaY)
{
    TwzTextControl::MouseMove(shift, x, y, deltaX, deltaY);
    // Tracks the drag only while the left button is held after a press on this control.
    if (!shift.Has(platform::ui::ShiftFlag::Left) || !m_pressing)
        return;
    const bool inside = InsideLocal(*this, x, y);
    if (inside != m_isPressed) {
        m_isPressed = inside;
        StartTriggerAnimation(this, "IsPressed");
    }
}

void TwzToggleControl::MouseUp(TMouseButton button, TShiftState shift, float x, float y)
{
    TwzTextControl::MouseUp(button, shift, x, y);
    // A release with no earlier left press here does nothing. A press released outside the bounds
    // clears the pressed flag without toggling, for example when the pointer is dragged off before
    // letting go.
    if (!m_pressing)
        return;
    m_pressing = false;
    m_isPressed = false;
    if (InsideLocal(*this, x, y))
        SetIsChecked(!m_isChecked);
}

void TwzToggleControl::ApplyStyle()
{
    TwzTextControl::ApplyStyle();
    // A newly applied style gets the IsChecked trigger so it shows the current state.
    StartTriggerAnimation(this, "IsChecked");
}

// ---- TwzCheckBox, TwzPathCheckBox --------------------------------------------------------

void TwzCheckBox::KeyDown(uint16_t& key, char16_t& keyChar, TShiftState shift)
{
    TwzToggleControl::KeyDown(key, keyChar, shift);
    // Goes through SetIsChecked, so a key flip raises OnChange like a click does.
    if (key == kKeyEnter || key == kKeySpace)
        SetIsChecked(!GetIsChecked());
}

TwzPathCheckBox::TwzPathCheckBox(rtl::TComponent* owner)
    : TwzCheckBox(owner)
    , m_path(std::make_unique<TwzPathData>())
{
    m_path->OnChanged.Bind<&TwzPathCheckBox::PathChanged>(this);
    // Starts with a built-in mark; SetPath later copies over it.
    m_path->SetData(kCheckMark);
}

TwzPathCheckBox::~TwzPathCheckBox() = default;

void TwzPathCheckBox::SetPath(TwzPathData* value)
{
    if (value)
        m_path->Assign(*value);
}

void TwzPathCheckBox::ApplyStyle()
{
    Inherited::ApplyStyle();
    // The style's checkmark shape receives the owned path data.
    if (auto* mark = dynamic_cast<TwzPath*>(FindResource("checkmark")))
        mark->SetPathData(m_path.get());
}

// ---- TwzRadioButton ----------------------------------------------------------------------

void TwzRadioButton::SetIsChecked(bool value)
{
    if (value == GetIsChecked())
        return;
    // This button is marked checked before its siblings are cleared. Each sibling's own
    // SetIsChecked(false) counts its group mates, and it then finds this one checked; otherwise
    // the only checked sibling would see checked == 0 and refuse to clear.
    if (value)
        StoreChecked(true);
    int members = 0;
    int checked = 0;
    if (TwzObject* parent = GetParent()) {
        // The siblings' handlers may reorder or free the parent's children; one freed meanwhile
        // has left the group and is neither counted nor unchecked.
        const auto groupMate = [this](TwzObject* child) {
            auto* radio = dynamic_cast<TwzRadioButton*>(child);
            return radio && radio != this && radio->GetGroupName() == m_groupName ? radio : nullptr;
        };
        for (TwzRadioButton* sibling : rtl::LiveSnapshot<TwzRadioButton>(parent->Children(), groupMate)) {
            // members counts the group mates, and checked counts those that were checked before
            // this call cleared them.
            ++members;
            if (sibling->GetIsChecked())
                ++checked;
            if (value)
                sibling->SetIsChecked(false);
        }
    }
    // Unchecking is refused unless another group mate is checked. With mates A and B and only A
    // checked, A.SetIsChecked(false) sees one member and no checked mate, so A stays checked.
    if (!value && (members == 0 || checked == 0))
        return;
    // Siblings are cleared first, so their OnChange events come before this button's.
    CommitChecked(value);
}

// ---- TwzGroupBox -------------------------------------------------------------------------

TwzGroupBox::TwzGroupBox(rtl::TComponent* owner)
    : TwzTextControl(owner)
{
    SetAutoTranslate(true);
    SetCanFocused(false);
    SetWidth(120);
    SetHeight(100);
}

// ---- TwzCloseButton ----------------------------------------------------------------------

TwzCloseButton::TwzCloseButton(rtl::TComponent* owner)
    : TwzControl(owner)
{
    SetCanFocused(false);
    SetWidth(20);
    SetHeight(20);
}

void TwzCloseButton::MouseDown(TMouseButton button, TShiftState shift, float x, float y)
{
    Inherited::MouseDown(button, shift, x, y);
    if (button == TMouseButton::Left)
        m_pressed = true;
}

void TwzCloseButton::MouseUp(TMouseButton button, TShiftState shift, float x, float y)
{
    Inherited::MouseUp(button, shift, x, y);
    // A release with no earlier left press on this button does nothing.
    if (!m_pressed)
        return;
    m_pressed = false;
    if (m_closeForm) {
        // With CloseForm set but no host form found, only OnClick runs.
        if (IwzFormLink* form = controls::FindHostForm(*this))
            form->CloseForm();
    }
    OnClick(this);
}

void TwzCloseButton::Click()
{
    // The release raises OnClick itself, after closing the form, inside the button or not.
}
