/*
 * Implements a collapsible panel: a 25-unit header strip above a content control, with children
 * added to the expander rerouted into that content control. ApplyStyle looks for optional
 * "checkbox" and "button" parts in the style. The checkbox enables or disables the content and
 * raises OnCheckChange, and the button's click is bound to ButtonClick. Changing IsExpanded shows
 * or hides the content and resizes the panel to content plus button height, or button height
 * alone. It also starts "IsExpanded" trigger animations on the panel and the button. The content
 * height is streamed as an extra ContentSize property.
 */
#include "controls/TwzExpander.h"

#include "controls/TwzCheckBoxes.h"
#include "graphics/NumberText.h"
#include "graphics/TwzBounds.h"
#include "graphics/TwzFont.h"
#include "platform/rtl/ClassInfo.h"
#include "platform/rtl/Filer.h"
#include "platform/rtl/Reader.h"
#include "platform/rtl/ScopedAssign.h"
#include "platform/rtl/Writer.h"
#include "ui2d/TwzContent.h"

#include <cmath>

namespace {

// Header height; the content is offset by it and keeps it as top padding, which RealignChildren
// later reads as the content's top.
constexpr float kHeaderHeight = 25;

constexpr rtl::TPropInfo kExpanderButtonProps[] = {
    RTL_PROP(TwzVisualObject, CanFocused, Boolean, false),
};

constexpr rtl::TPropInfo kExpanderProps[] = {
    RTL_PROP(TwzTextControl, Font, Class, rtl::kNoDefault),
    RTL_PROP(TwzTextControl, TextAlign, Enum, wzTextAlignCenter),
    RTL_PROP(TwzTextControl, Text, WideString, rtl::kNoDefault),
    RTL_PROP(TwzControl, Resource, String, ""),
    RTL_PROP(TwzControl, AutoTranslate, Boolean, true),
    RTL_PROP(TwzExpander, IsExpanded, Boolean, true),
    RTL_PROP(TwzExpander, IsChecked, Boolean, true),
    RTL_PROP(TwzExpander, ShowCheck, Boolean, rtl::kNoDefault),
};

constexpr rtl::TEventInfo kExpanderEvents[] = {
    RTL_EVENT(TwzExpander, OnCheckChange),
};

} // namespace

RTL_IMPLEMENT_CLASS(TwzExpanderButton, .props = kExpanderButtonProps)
RTL_IMPLEMENT_CLASS(TwzExpander, .props = kExpanderProps, .events = kExpanderEvents)

TwzExpanderButton::TwzExpanderButton(rtl::TComponent* owner)
    : TwzCustomButton(owner)
{
    // Matches the registered CanFocused default of false.
    SetCanFocused(false);
}

// ---- TwzExpander ---------------------------------------------------------------------------

TwzExpander::TwzExpander(rtl::TComponent* owner)
    : TwzTextControl(owner)
{
    SetWidth(130);
    SetHeight(130);
    SetAutoTranslate(true);
    auto* content = new TwzContent(this);
    content->SetClipChildren(false);
    content->SetHitTest(false);
    content->SetLocked(true);
    content->SetStored(false);
    content->GetPadding()->SetTop(kHeaderHeight);
    // With the default 130 by 130 size the content starts at y 25 and is 105 high.
    content->SetBounds(0, kHeaderHeight, GetWidth(), GetHeight() - kHeaderHeight);
    content->SetParent(this);
    m_content = content;
}

TwzExpander::~TwzExpander() = default;

void TwzExpander::AddObject(TwzObject* child)
{
    // While m_content is null (during construction), and for the content itself and the applied
    // style, children go to the expander; every other child goes into the content.
    TwzContent* content = m_content.Get();
    if (content && child != content && child != GetAppliedStyle())
        content->AddObject(child);
    else
        Inherited::AddObject(child);
}

void TwzExpander::ApplyStyle()
{
    Inherited::ApplyStyle();
    if (auto* check = dynamic_cast<TwzCheckBox*>(FindResource("checkbox"))) {
        m_checkPart = check;
        // The checkbox is synced to the stored state before OnChange is bound, so this sync cannot
        // reach CheckChanged through this binding.
        check->SetVisible(m_showCheck);
        check->SetIsChecked(m_isChecked);
        check->OnChange.Bind<&TwzExpander::CheckChanged>(this);
    }
    if (auto* button = dynamic_cast<TwzCustomButton*>(FindResource("button"))) {
        m_buttonPart = button;
        button->OnClick.Bind<&TwzExpander::ButtonClick>(this);
        button->LoadStyle();
        // m_buttonPart is re-read because FreeStyle clears it and these calls may end up in it;
        // the local `button` is not used once the part has been cleared.
        if (!m_buttonPart)
            return;
        button->StartTriggerAnimation(this, "IsExpanded");
        if (!m_buttonPart)
            return;
        button->SetCanFocused(false);
    }
    StartTriggerAnimation(this, "IsExpanded");
}

void TwzExpander::FreeStyle()
{
    // The parts are cleared before the inherited call frees the style objects they point into.
    m_buttonPart = nullptr;
    m_checkPart = nullptr;
    Inherited::FreeStyle();
}

// Takes the state from the checkbox and enables the content to match; OnCheckChange fires on every
// call, even if the state did not change.
void TwzExpander::CheckChanged(rtl::TObject*)
{
    if (TwzCheckBox* check = m_checkPart.Get())
        m_isChecked = check->GetIsChecked();
    if (TwzContent* content = m_content.Get())
        content->SetEnabled(m_isChecked);
    OnCheckChange(this);
}

// Does not raise OnCheckChange itself; setting the checkbox can call CheckChanged through its
// bound OnChange, which raises it. m_isChecked is already updated, so that call changes nothing.
void TwzExpander::SetIsChecked(bool value)
{
    if (value == m_isChecked)
        return;
    m_isChecked = value;
    if (TwzContent* content = m_content.Get())
        content->SetEnabled(value);
    if (TwzCheckBox* check = m_checkPart.Get())
        check->SetIsChecked(value);
}

void TwzExpander::SetShowCheck(bool value)
{
    if (value == m_showCheck)
        return;
    m_showCheck = value;
    if (TwzCheckBox* check = m_checkPart.Get())
        check->SetVisible(value);
}

void TwzExpander::RealignChildren()
{
    Inherited::RealignChildren();
    // Skipped while loading and while this method's own SetBounds re-enters it; ScopedAssign
    // restores m_realigning on exit. A collapsed panel leaves the content untouched.
    if (IsLoading() || m_realigning)
        return;
    TwzContent* content = m_content.Get();
    if (!content || !m_isExpanded)
        return;
    rtl::ScopedAssign realigning(this, m_realigning, true);
    const float top = content->GetPadding()->GetTop();
    // For a 200-unit-high panel with a top of 25, the content spans y 25 to 200 at height 175.
    content->SetBounds(0, top, GetWidth(), GetHeight() - top);
}

void TwzExpander::SendExpanded()
{
    StartTriggerAnimation(this, "IsExpanded");
    if (TwzCustomButton* button = m_buttonPart.Get())
        button->StartTriggerAnimation(this, "IsExpanded");
}

void TwzExpander::SetIsExpanded(bool value)
{
    if (value == m_isExpanded)
        return;
    // Loads the style first so m_buttonPart is available for the height calculation.
    if (!GetAppliedStyle())
        LoadStyle();
    m_isExpanded = value;
    TwzContent* content = m_content.Get();
    TwzCustomButton* button = m_buttonPart.Get();
    if (value) {
        if (content)
            content->SetVisible(true);
        // Expanded height is content plus button: 105 + 25 gives 130.
        if (button && content)
            SetHeight(content->GetHeight() + button->GetHeight());
        InvalidateObject();
    } else {
        // The panel is invalidated before it shrinks, so the area at its full height is repainted.
        InvalidateObject();
        if (content)
            content->SetVisible(false);
        if (button)
            SetHeight(button->GetHeight());
    }
    SendExpanded();
}

void TwzExpander::DesignDblClick()
{
    Inherited::DesignDblClick();
    SetIsExpanded(!m_isExpanded);
}

void TwzExpander::DefineProperties(rtl::TFiler& filer)
{
    Inherited::DefineProperties(filer);
    // The content height is written as text, or 0 when there is no content. A non-finite value
    // read back is ignored, leaving the current height.
    filer.DefineProperty(
        "ContentSize",
        [this](rtl::TReader& reader) {
            const float height = TextToFloat(reader.ReadString());
            if (TwzContent* content = m_content.Get(); content && std::isfinite(height))
                content->SetHeight(height);
        },
        [this](rtl::TWriter& writer) {
            const TwzContent* content = m_content.Get();
            writer.WriteString(FloatToText(content ? content->GetHeight() : 0));
        },
        true);
}
