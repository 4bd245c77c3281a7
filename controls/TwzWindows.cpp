/*
 * Registers the published properties and events of TwzWindow and TwzHudWindow and implements both.
 * The window shows or hides its style's "close" and "sizegrip" parts by two flags, and it can
 * route the close button's click to OnCloseClick. The HUD window owns a fill brush and a stroke
 * brush plus stroke settings, and it pushes them into its style's "back", "stroke", "caption" and
 * "text" parts. ShowCloseButton, ShowSizeGrip and DisableShadowOnOSX reassign Resource. The HUD's
 * stroke, alignment and caption setters, and both brushes' change events, rerun ApplyStyle
 * directly, except while loading.
 */
#include "controls/TwzWindows.h"

#include "controls/TwzCheckBoxes.h"
#include "graphics/TwzBounds.h"
#include "graphics/TwzBrush.h"
#include "graphics/TwzFont.h"
#include "platform/rtl/ClassInfo.h"
#include "ui2d/TwzShape.h"
#include "ui2d/TwzShapeProps.h"

namespace {

// The window's property rows, each with its class, name, kind and default. They are kept in a
// macro so they can be spliced into a table.
#define TWZ_WINDOW_ROWS                                                                                      \
    RTL_PROP(TwzWindow, ShowCloseButton, Boolean, true), RTL_PROP(TwzWindow, ShowSizeGrip, Boolean, true),   \
        RTL_PROP(TwzControl, AutoTranslate, Boolean, true),                                                  \
        RTL_PROP(TwzTextControl, Font, Class, rtl::kNoDefault),                                              \
        RTL_PROP(TwzTextControl, TextAlign, Enum, wzTextAlignNear),                                          \
        RTL_PROP(TwzTextControl, Text, WideString, rtl::kNoDefault),                                         \
        RTL_PROP(TwzControl, Resource, String, "")

constexpr rtl::TPropInfo kWindowProps[] = {
    TWZ_WINDOW_ROWS,
};

constexpr rtl::TEventInfo kWindowEvents[] = {
    RTL_EVENT(TwzWindow, OnCloseClick),
};

// The HUD window's own rows. The fill and stroke rows come from the shape macros, so their names
// match the shape's.
constexpr rtl::TPropInfo kHudWindowProps[] = {
    RTL_PROP(TwzHudWindow, DisableShadowOnOSX, Boolean, true),
    TWZ_SHAPE_FILL_ROW(TwzHudWindow),
    TWZ_SHAPE_STROKE_ROWS(TwzHudWindow),
    RTL_PROP(TwzHudWindow, ButtonAlign, Enum, wzButtonAlignLeft),
    RTL_PROP(TwzHudWindow, ShowCaption, Boolean, true),
};

// The style part named `name`, or null when the style has no such resource or it is not a visual
// object.
TwzVisualObject* VisualPart(TwzControl& control, const std::string& name)
{
    TwzObject* found = control.FindResource(name);
    return found ? found->AsVisual() : nullptr;
}

} // namespace

// Ties each class to its property and event tables.
RTL_IMPLEMENT_CLASS(TwzWindow, .props = kWindowProps, .events = kWindowEvents)
RTL_IMPLEMENT_CLASS(TwzHudWindow, .props = kHudWindowProps)

// ---- TwzWindow -----------------------------------------------------------------------------

TwzWindow::TwzWindow(rtl::TComponent* owner)
    : TwzTextControl(owner)
{
    SetAutoTranslate(true);
    // The window itself does not take hit tests; its style's parts such as the close button handle
    // the mouse.
    SetHitTest(false);
    SetTextAlign(wzTextAlignNear);
    SetWidth(200);
    SetHeight(200);
}

void TwzWindow::Restyle()
{
    // Assigns the current Resource back to itself. The flag setters call it after changing a value
    // that ApplyStyle reads.
    SetResource(GetResource());
}

void TwzWindow::SetShowCloseButton(bool value)
{
    // An unchanged value returns early, so nothing is restyled.
    if (value == m_showCloseButton)
        return;
    m_showCloseButton = value;
    Restyle();
}

void TwzWindow::SetShowSizeGrip(bool value)
{
    if (value == m_showSizeGrip)
        return;
    m_showSizeGrip = value;
    Restyle();
}

void TwzWindow::ApplyStyle()
{
    Inherited::ApplyStyle();
    // ApplyStyle reads ShowCloseButton here, after the base class has built the parts.
    if (TwzVisualObject* close = VisualPart(*this, "close")) {
        close->SetVisible(m_showCloseButton);
        auto* button = dynamic_cast<TwzCloseButton*>(close);
        // The click is rerouted only when a handler is set. SetCloseForm(false) stops the button's
        // own closing, so OnCloseClick alone decides what a click does.
        if (button && OnCloseClick) {
            button->SetCloseForm(false);
            button->OnClick = OnCloseClick;
        }
    }
    if (TwzVisualObject* grip = VisualPart(*this, "sizegrip"))
        grip->SetVisible(m_showSizeGrip);
}

// ---- TwzHudWindow --------------------------------------------------------------------------

TwzHudWindow::TwzHudWindow(rtl::TComponent* owner)
    : TwzWindow(owner)
    , m_fill(std::make_unique<TwzBrush>(wzBrushSolid, 0xEA2F2F2F))
    , m_stroke(std::make_unique<TwzBrush>(wzBrushSolid, 0x5B000000))
{
    // Edits made to either owned brush reach the style through BrushChanged.
    m_fill->OnChanged.Bind<&TwzHudWindow::BrushChanged>(this);
    m_stroke->OnChanged.Bind<&TwzHudWindow::BrushChanged>(this);
    GetFont()->SetStyle(wzFontBold);
}

TwzHudWindow::~TwzHudWindow() = default;

void TwzHudWindow::BrushChanged(rtl::TObject*)
{
    // While loading, the style is left alone; the loaded values are applied by a later ApplyStyle.
    if (!IsLoading())
        ApplyStyle();
}

// The shared setter for the HUD's stroke, alignment and caption fields. An equal value returns
// early; otherwise the field is stored and applied at once, unless the window is loading.
template <class T> void TwzHudWindow::Change(T& field, T value)
{
    if (field == value)
        return;
    field = value;
    if (!IsLoading())
        ApplyStyle();
}

void TwzHudWindow::SetDisableShadowOnOSX(bool value)
{
    if (value == m_disableShadowOnOSX)
        return;
    m_disableShadowOnOSX = value;
    Restyle();
}

void TwzHudWindow::SetFill(TwzBrush* value)
{
    // The given brush's settings are copied into the owned brush, which stays the one bound to
    // BrushChanged. Null, or the owned brush itself, changes nothing.
    if (value && value != m_fill.get())
        m_fill->Assign(*value);
}

void TwzHudWindow::SetStroke(TwzBrush* value)
{
    if (value && value != m_stroke.get())
        m_stroke->Assign(*value);
}

void TwzHudWindow::SetStrokeThickness(float value)
{
    Change(m_strokeThickness, value);
}
void TwzHudWindow::SetStrokeCap(TwzStrokeCap value)
{
    Change(m_strokeCap, value);
}
void TwzHudWindow::SetStrokeDash(TwzStrokeDash value)
{
    Change(m_strokeDash, value);
}
void TwzHudWindow::SetStrokeJoin(TwzStrokeJoin value)
{
    Change(m_strokeJoin, value);
}
void TwzHudWindow::SetButtonAlign(TwzCloseAlign value)
{
    Change(m_buttonAlign, value);
}
void TwzHudWindow::SetShowCaption(bool value)
{
    Change(m_showCaption, value);
}

void TwzHudWindow::ApplyStyle()
{
    Inherited::ApplyStyle();
    const float t = m_strokeThickness;
    // The parts are looked up each time, so a style without one of them just skips that step.
    if (auto* close = dynamic_cast<TwzCloseButton*>(FindResource("close"))) {
        close->SetAlign(m_buttonAlign == wzButtonAlignLeft ? vaLeft : vaRight);
        // The base call has just set visibility from ShowCloseButton. Only a shown button then
        // follows ShowCaption, so a hidden button stays hidden whatever ShowCaption is.
        if (close->GetVisible()) {
            close->SetVisible(m_showCaption);
            close->SetDesignHide(!m_showCaption);
        }
    }
    if (auto* back = dynamic_cast<TwzShape*>(FindResource("back")))
        back->SetFill(m_fill.get());
    if (auto* stroke = dynamic_cast<TwzShape*>(FindResource("stroke"))) {
        stroke->SetStroke(m_stroke.get());
        stroke->SetStrokeThickness(t);
        stroke->SetStrokeCap(m_strokeCap);
        stroke->SetStrokeDash(m_strokeDash);
        stroke->SetStrokeJoin(m_strokeJoin);
        // The stroke shape is inset by its own thickness on every side. Example: thickness 2 gives
        // margins 2, 2, 2, 2.
        stroke->GetMargins()->SetRect({ t, t, t, t });
    }
    if (TwzVisualObject* caption = VisualPart(*this, "caption")) {
        // The caption grows with the stroke and is padded off it everywhere but the bottom.
        // Example: thickness 2 gives height 22 and padding 2, 2, 2, 0.
        caption->SetHeight(20 + t);
        caption->GetPadding()->SetRect({ t, t, t, 0 });
        caption->SetVisible(m_showCaption);
        caption->SetDesignHide(!m_showCaption);
    }
    if (TwzVisualObject* text = VisualPart(*this, "text")) {
        text->SetVisible(m_showCaption);
        text->SetDesignHide(!m_showCaption);
    }
}
