/*
 * A control that fills its local rectangle with an owned brush at its absolute opacity and
 * repaints whenever that brush changes. While children are painted, its applied style is hidden
 * without a repaint when it paints its own fill or is the scene's transparent root.
 */
#include "ui2d/TwzBackground.h"

#include "graphics/TwzCanvas.h"
#include "graphics/TwzCorners.h"
#include "platform/rtl/ClassInfo.h"
#include "platform/rtl/ScopeExit.h"
#include "ui2d/IwzScene.h"

namespace {

constexpr rtl::TPropInfo kBackgroundProps[] = {
    RTL_PROP(TwzBackground, Fill, Class, rtl::kNoDefault),
};

} // namespace

RTL_IMPLEMENT_CLASS(TwzBackground, .props = kBackgroundProps)

TwzBackground::TwzBackground(rtl::TComponent* owner)
    : TwzControl(owner)
    , m_fill(std::make_unique<TwzBrush>(wzBrushNone, 0xFFE0E0E0))
{
    // Every change to the owned brush, including an Assign from SetFill, ends in InvalidateObject.
    m_fill->OnChanged.Bind<&TwzBackground::FillChangedEvent>(this);
}

TwzBackground::~TwzBackground() = default;

void TwzBackground::SetFill(const TwzBrush* value)
{
    // Null is ignored; otherwise the owned brush takes value's settings through Assign.
    if (value)
        m_fill->Assign(*value);
}

void TwzBackground::FillChangedEvent(rtl::TObject*)
{
    FillChanged();
}

void TwzBackground::FillChanged()
{
    InvalidateObject();
}

void TwzBackground::Paint()
{
    // A brush with no style paints nothing.
    if (m_fill->GetStyle() == wzBrushNone)
        return;
    TwzCanvas* canvas = GetCanvas();
    if (!canvas)
        return;
    canvas->GetFill().Assign(*m_fill);
    canvas->FillRect(GetLocalRect(), 0, 0, AllCorners, GetAbsoluteOpacity());
}

void TwzBackground::PaintChildren()
{
    IwzScene* scene = GetScene();
    // Only the parentless object that is the scene's root, with transparency on, counts here.
    const bool transparentRoot
        = !GetParent() && scene && scene->GetRoot() == this && scene->GetTransparency();
    TwzVisualObject* style = GetAppliedStyle();
    // The style is painted as usual when there is none, or when there is no fill and this is not a
    // transparent root.
    if (!style || (m_fill->GetStyle() == wzBrushNone && !transparentRoot)) {
        Inherited::PaintChildren();
        return;
    }
    // The style is hidden without the repaint SetVisible would ask for.
    const bool wasVisible = style->GetVisible();
    style->StoreVisible(false);
    // The earlier visibility comes back when the scope ends, even if child painting throws.
    rtl::ScopeExit show([&] { style->StoreVisible(wasVisible); });
    Inherited::PaintChildren();
}
