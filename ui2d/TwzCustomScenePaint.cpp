// The 2D scene control's paint cycle: collecting dirty rectangles, painting them into the
// canvas's back buffer, and presenting them (through the window's paint, or as the layered
// form's picture).
//
// In the window path the rectangles go to the window's update region, which merges them;
// its paint hands them back and only they are painted and copied to the window. In the
// layered path the scene keeps them and paints them in one posted call, however many were
// reported. Either way a paint takes the list it paints when it starts: rectangles reported
// while it runs belong to the next paint, which they ask for.

#include "ui2d/TwzCustomScene.h"

#include "graphics/TwzBrush.h"
#include "graphics/TwzCanvas.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/ScopedAssign.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "ui2d/HostDesignMode.h"
#include "ui2d/TwzObject.h"
#include "ui2d/TwzVisualObject.h"

#include <algorithm>
#include <cmath>

// ---- collecting ---------------------------------------------------------------------------

void TwzCustomScene::AddUpdateRect(const TwzRect& rect)
{
    if (IsLoading() || !HandleAllocated() || !TakesUpdates())
        return;
    const std::optional<TwzRect> onSurface = UpdateRectOnSurface(rect);
    if (!onSurface)
        return;
    const TwzRect& r = *onSurface;
    if (PresentsLayered()) {
        m_updateRects.push_back(r);
        m_drawCall->Request();
        return;
    }
    m_host->Invalidate({ static_cast<int32_t>(r.Left), static_cast<int32_t>(r.Top),
        static_cast<int32_t>(r.Right), static_cast<int32_t>(r.Bottom) });
}

// ---- the window's paint and the posted paint ----------------------------------------------

void TwzCustomScene::Paint(platform::ui::PaintContext& context)
{
    if (PresentsLayered()) {
        // The form shows the picture; the window only repeats it, so that a paint of the
        // window never paints the form again.
        m_paintRects.clear();
        for (const platform::ui::Rect& r : context.UpdateRects())
            m_paintRects.push_back({ static_cast<float>(r.left), static_cast<float>(r.top),
                static_cast<float>(r.right), static_cast<float>(r.bottom) });
        m_paintContext = &context;
        PresentRects(m_paintRects);
        m_paintContext = nullptr;
        m_paintRects.clear();
        return;
    }
    m_updateRects.clear();
    for (const platform::ui::Rect& r : context.UpdateRects())
        m_updateRects.push_back({ static_cast<float>(r.left), static_cast<float>(r.top),
            static_cast<float>(r.right), static_cast<float>(r.bottom) });
    rtl::ScopedAssign painting(this, m_paintContext, &context);
    DrawScene();
}

void TwzCustomScene::DrawSceneMessage()
{
    if (!IsDestroying())
        DrawScene();
}

// ---- painting -----------------------------------------------------------------------------

void TwzCustomScene::DrawScene()
{
    if (m_drawing || m_updateRects.empty())
        return;
    m_paintRects = std::move(m_updateRects);
    m_updateRects.clear();
    // The paint's state goes back on every way out, exceptions included.
    rtl::ScopedAssign drawing(this, m_drawing, true);
    rtl::ScopeExit painted([this] { m_paintRects.clear(); });
    LimitPaintRects(m_paintRects);

    TwzCanvas* canvas = m_canvas.get();
    if (canvas && canvas->BeginScene()) {
        if (!PaintRoots(*canvas, m_paintRects))
            return; // the canvas went while painting
        canvas->EndScene();
    }

    // Presented also when the canvas could not begin: the back buffer as it is.
    if (PresentsLayered())
        UpdateLayered();
    else if (m_paintContext)
        PresentRects(m_paintRects);
    else if (m_host) {
        // Painted outside the window's paint: the window asks for the rectangles again.
        for (const TwzRect& r : m_paintRects)
            m_host->Invalidate({ static_cast<int32_t>(r.Left), static_cast<int32_t>(r.Top),
                static_cast<int32_t>(r.Right), static_cast<int32_t>(r.Bottom) });
    }
}

// ---- presenting ---------------------------------------------------------------------------

void TwzCustomScene::PresentRects(std::span<const TwzRect> rects)
{
    if (!m_paintContext || !m_canvas || !m_canvas->GetBufferBits())
        return;
    m_canvas->Flush();
    const int32_t width = m_canvas->GetWidth();
    const int32_t height = m_canvas->GetHeight();
    const auto* bits = reinterpret_cast<const uint8_t*>(m_canvas->GetBufferBits());
    // A transparent scene lets what the form drew beneath show through.
    const auto blend = m_transparency ? platform::ui::PaintContext::Blend::Over
                                      : platform::ui::PaintContext::Blend::Source;
    for (const TwzRect& r : rects) {
        platform::ui::Rect a;
        if (!PixelArea(r, width, height, a))
            continue;
        const platform::ui::FrameView view { bits
                + (static_cast<size_t>(a.top) * static_cast<size_t>(width) + static_cast<size_t>(a.left)) * 4,
            a.right - a.left, a.bottom - a.top, width * 4 };
        m_paintContext->Present(view, { a.left, a.top }, blend);
    }
}

void TwzCustomScene::UpdateLayered()
{
    if (m_designTime || !m_form || !HandleAllocated() || !m_canvas || !m_canvas->GetBufferBits())
        return;
    m_canvas->Flush();
    const int32_t width = m_canvas->GetWidth();
    const int32_t height = m_canvas->GetHeight();
    const platform::ui::Point origin = m_form->GetPosition();
    m_form->SetLayeredFill(m_fill->StoredSolidColor());
    m_form->UpdateLayered(
        { reinterpret_cast<const uint8_t*>(m_canvas->GetBufferBits()), width, height, width * 4 },
        { origin.x + m_left, origin.y + m_top });
}
