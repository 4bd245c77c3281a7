// The object layer: construction and destruction, the root list and the host interface, the
// dirty rectangles, the painting pass and the copy of the painted rectangles into the
// buffer, streaming and registration. Input is in ThvObjectLayerInput.cpp.

#include "layers/ThvObjectLayer.h"

#include "graphics/TwzBrush.h"
#include "graphics/TwzCanvas.h"
#include "graphics/TwzPosition.h"
#include "platform/rtl/ClassInfo.h"
#include "platform/rtl/Filer.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Reader.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/ScopedAssign.h"
#include "platform/rtl/Writer.h"
#include "platform/ui/Application.h"
#include "scene3d/Library3D.h"
#include "scene3d/ThvBitmap.h"
#include "scene3d/ThvPosition.h"
#include "ui2d/Library2D.h"
#include "ui2d/TwzAnimation.h"
#include "ui2d/TwzControl.h"
#include "ui2d/TwzCustomScene.h"
#include "ui2d/TwzObject.h"
#include "ui2d/TwzResources.h"
#include "ui2d/TwzVisualObject.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

namespace {

// The CanFocused default of true matches what the constructor sets.
constexpr rtl::TPropInfo kCustomObjectLayerProps[] = {
    RTL_PROP(ThvVisualObject, CanFocused, Boolean, true),
    RTL_PROP(ThvCustomObjectLayer, ActiveControl, Component, nullptr),
    RTL_PROP(ThvCustomObjectLayer, AnimatedCaret, Boolean, true),
};

constexpr rtl::TPropInfo kObjectLayerProps[] = {
    HV_VISUAL_OBJECT_DOCKING_PROPS,
    RTL_PROP(ThvCustomObjectLayer, Fill, Class, rtl::kNoDefault),
    RTL_PROP(ThvCustomObjectLayer, Style, Component, nullptr),
    RTL_PROP(ThvCustomBufferLayer, Resolution, Integer, 60),
    RTL_PROP(ThvCustomObjectLayer, TextRendering, Enum, wzAntiAlias),
};

constexpr rtl::TPropInfo kGUIObjectLayerProps[] = {
    RTL_PROP(ThvCustomObjectLayer, Fill, Class, rtl::kNoDefault),
    RTL_PROP(ThvCustomObjectLayer, Style, Component, nullptr),
    RTL_PROP(ThvCustomObjectLayer, TextRendering, Enum, wzAntiAlias),
    RTL_PROP(ThvCustomObjectLayer, AllowDrag, Boolean, false),
    RTL_PROP(ThvCustomLayer, LayerAlign, Enum, hvLayerNone),
    RTL_PROP(ThvVisualObject, ZWrite, Boolean, false),
};

} // namespace

RTL_IMPLEMENT_CLASS(ThvCustomObjectLayer, .props = kCustomObjectLayerProps)
RTL_IMPLEMENT_CLASS(ThvObjectLayer, .props = kObjectLayerProps)
RTL_IMPLEMENT_CLASS(ThvGUIObjectLayer, .props = kGUIObjectLayerProps)
RTL_IMPLEMENT_CLASS(ThvWZLayer)
RTL_IMPLEMENT_CLASS(ThvScreenWZLayer)

ThvCustomObjectLayer::ThvCustomObjectLayer(rtl::TComponent* owner)
    : ThvCustomBufferLayer(owner)
    , ObjectHost(*this, std::make_unique<TwzBrush>(wzBrushSolid, 0xFF505050u))
{
    SetCanFocused(true);
    // The drawing canvas is made at the current pixel size. BeforePaint resizes it when the
    // plate's pixel size changes later.
    EnsureCanvas(PixelWidth(), PixelHeight());
    SetShowHint(true);
    SetDragDisableHighlight(true);
    SetWidth(8);
    SetDepth(8);
    SetAutoCapture(true);
    m_fill->SetStyle(wzBrushNone);
    // Changes to the fill reach the host through FillChanged.
    m_fill->OnChanged.Bind<&ThvCustomObjectLayer::FillChanged>(this);
}

ThvCustomObjectLayer::~ThvCustomObjectLayer()
{
    // TearDown in BeforeDestruction must already have emptied the root list.
    assert(m_roots.empty());
}

void ThvCustomObjectLayer::BeforeDestruction()
{
    // The frame link is dropped before TearDown and the inherited step run.
    m_linkedFrame = nullptr;
    TearDown();
    Inherited::BeforeDestruction();
}

// ---- the host interface -------------------------------------------------------------------

void ThvCustomObjectLayer::RepaintWhole()
{
    Repaint();
    QueueWholeLayer();
}

// Lifts the update lock and paints what was queued meanwhile. Nothing is painted when the queue is
// empty.
void ThvCustomObjectLayer::EndUpdate()
{
    m_disableUpdate = false;
    PaintObjects();
}

int32_t ThvCustomObjectLayer::GetUpdateRectsCount() const
{
    return static_cast<int32_t>(m_updateRects.size());
}

TwzRect ThvCustomObjectLayer::GetUpdateRect(int32_t index) const
{
    // The index is not checked; callers keep it within 0 to GetUpdateRectsCount()-1.
    return m_updateRects[static_cast<size_t>(index)];
}

TwzPoint ThvCustomObjectLayer::LocalToScreen(const TwzPoint& point) const
{
    // For example, point (10.4,3.6) with no scene, position (200,100) and size 64×32 gives (10,4)
    // + (168,84) = (178,88): the plate's left-top offset is also rounded.
    const TwzPoint client { static_cast<float>(rtl::Round(point.X)),
        static_cast<float>(rtl::Round(point.Y)) };
    ThvScene* scene = GetScene();
    const TwzPoint screen = scene ? scene->ClientToScreen(client) : client;
    const ThvPosition* position = GetPosition();
    return { screen.X + static_cast<float>(rtl::Round(position->GetX() - GetWidth() / 2)),
        screen.Y + static_cast<float>(rtl::Round(position->GetY() - GetHeight() / 2)) };
}

void ThvCustomObjectLayer::BeginDrag(TwzObject* object)
{
    if (ThvScene* scene = GetScene(); scene && object)
        scene->BeginAutoDragOf(object);
}

void ThvCustomObjectLayer::SetSelected(TwzObject* object)
{
    // Null clears the selection; an object that is not visual is ignored.
    if (!object || object->AsVisual())
        ObjectHost::SetSelected(object);
}

std::shared_ptr<ui2d::HostDesignMode> ThvCustomObjectLayer::MakeDesignMode()
{
    // With no factory installed, there is no design mode.
    return layers::MakeLayerDesignMode ? layers::MakeLayerDesignMode(*this) : nullptr;
}

void ThvCustomObjectLayer::CaptureChanged(bool held)
{
    if (held)
        Capture();
    else if (IsCaptured())
        ReleaseCapture();
}

void ThvCustomObjectLayer::Notification(rtl::TComponent* component, rtl::TOperation operation)
{
    Inherited::Notification(component, operation);
    // Only removals matter. A removed component is dropped from the host's links and from the
    // frame link, so neither is used after it goes.
    if (operation != rtl::opRemove || !component)
        return;
    ForgetLinksTo(component);
    if (m_linkedFrame == component)
        m_linkedFrame = nullptr;
}

// ---- properties ---------------------------------------------------------------------------

void ThvCustomObjectLayer::FillChanged(rtl::TObject*)
{
    ObjectHost::FillChanged();
}

void ThvCustomObjectLayer::QueueWholeLayer()
{
    AddUpdateRect({ 0, 0, static_cast<float>(PixelWidth()), static_cast<float>(PixelHeight()) });
}

void ThvCustomObjectLayer::SetVisible(bool value)
{
    Inherited::SetVisible(value);
    // A layer that becomes visible queues the whole layer, since its surface may be stale.
    if (value)
        QueueWholeLayer();
}

// ---- dirty rectangles ---------------------------------------------------------------------

void ThvCustomObjectLayer::AddUpdateRect(const TwzRect& rect)
{
    // Nothing is queued while the host takes no updates. A rectangle that maps to nothing on the
    // surface adds nothing and causes no repaint.
    if (!TakesUpdates())
        return;
    if (const std::optional<TwzRect> r = UpdateRectOnSurface(rect)) {
        m_updateRects.push_back(*r);
        Repaint();
    }
}

// ---- painting -----------------------------------------------------------------------------

void ThvCustomObjectLayer::PaintObjects()
{
    // Skips when linked to a frame outside design time, when re-entered during a paint, or when
    // nothing is queued.
    if ((m_linkedFrame && !m_designTime) || m_painting || m_updateRects.empty())
        return;
    // The paint's state goes back on every way out, exceptions included.
    rtl::ScopedAssign painting(this, m_painting, true);
    rtl::ScopeExit painted([this] { m_updateRects.clear(); });
    LimitPaintRects(m_updateRects);
    // The painted set is kept apart for CopyPaintedRects, since the update list is emptied when
    // the paint ends.
    m_paintedRects = m_updateRects;

    TwzCanvas* canvas = m_canvas.get();
    // Objects report new rectangles while they paint; the walk keeps to those of this paint.
    if (canvas && canvas->BeginScene() && PaintRoots(*canvas, m_paintedRects))
        canvas->EndScene();
}

void ThvCustomObjectLayer::CopyPaintedRects()
{
    ThvBitmap* buffer = GetBuffer();
    if (!m_canvas || !m_canvas->GetBufferBits() || !buffer)
        return;
    // Only the part common to the canvas and the buffer is copied. Each painted rectangle becomes
    // a pixel area clipped to that part, and empty ones are dropped.
    const int32_t width = std::min(m_canvas->GetWidth(), buffer->GetWidth());
    const int32_t height = std::min(m_canvas->GetHeight(), buffer->GetHeight());
    std::vector<ThvBitmap::Area> areas;
    for (const TwzRect& r : m_paintedRects) {
        if (platform::ui::Rect a; PixelArea(r, width, height, a))
            areas.push_back({ a.left, a.top, a.right, a.bottom });
    }
    if (areas.empty())
        return;
    // The canvas is flushed so that its back buffer holds all drawing before it is read.
    m_canvas->Flush();
    uint32_t* bits = nullptr;
    if (!buffer->Map(bits, true))
        return;
    // Only the painted rectangles move, and only they reach the texture.
    const uint32_t* source = m_canvas->GetBufferBits();
    const auto sourceStride = static_cast<size_t>(m_canvas->GetWidth());
    const auto targetStride = static_cast<size_t>(buffer->GetWidth());
    for (const ThvBitmap::Area& a : areas) {
        // The copy goes row by row because the two strides can differ. For example, an area 10
        // pixels wide copies 40 bytes a row.
        for (int32_t y = a.top; y < a.bottom; ++y)
            std::memcpy(bits + static_cast<size_t>(y) * targetStride + static_cast<size_t>(a.left),
                source + static_cast<size_t>(y) * sourceStride + static_cast<size_t>(a.left),
                static_cast<size_t>(a.right - a.left) * sizeof(uint32_t));
    }
    // Unmap is given the copied areas, the only parts that reach the texture.
    buffer->Unmap(areas);
}

void ThvCustomObjectLayer::BeforePaint()
{
    ThvBitmap* buffer = GetBuffer();
    // A buffer of a size other than the plate's has to be repainted in full.
    if (buffer && (buffer->GetWidth() != PixelWidth() || buffer->GetHeight() != PixelHeight()))
        QueueWholeLayer();
    if (m_canvas && (m_canvas->GetWidth() != PixelWidth() || m_canvas->GetHeight() != PixelHeight())) {
        // A canvas of the wrong size is resized, and the root is refitted to the new size before
        // the whole layer is queued.
        ResizeCanvas();
        RefitRoot();
        // The new back buffer holds nothing yet.
        m_updateRects.clear();
        QueueWholeLayer();
    }
    Inherited::BeforePaint();
}

void ThvCustomObjectLayer::Render()
{
    // Objects are painted and copied into the buffer before the inherited render draws that
    // buffer, and only when something is queued.
    if (GetBuffer() && !m_updateRects.empty()) {
        PaintObjects();
        CopyPaintedRects();
    }
    Inherited::Render();
}

// ---- streaming ----------------------------------------------------------------------------

void ThvCustomObjectLayer::GetChildren(const rtl::TGetChildProc& proc, rtl::TComponent* root)
{
    Inherited::GetChildren(proc, root);
    // The stored roots are streamed as this layer's children, after the inherited ones.
    StoredRoots(proc);
}

void ThvCustomObjectLayer::DefineProperties(rtl::TFiler& filer)
{
    Inherited::DefineProperties(filer);
    DefineDesignSettings(filer);
}

void ThvCustomObjectLayer::Loaded()
{
    Inherited::Loaded();
    // The cursor is noted once loading has set it.
    m_savedCursor = GetCursor();
    LoadedSettings();
}

// ---- the two layers -----------------------------------------------------------------------

ThvObjectLayer::ThvObjectLayer(rtl::TComponent* owner)
    : ThvCustomObjectLayer(owner)
{ }

ThvGUIObjectLayer::ThvGUIObjectLayer(rtl::TComponent* owner)
    : ThvCustomObjectLayer(owner)
{
    SetProjection(hvProjectionScreen);
    // The buffer follows the plate only in the size setters: set them in the new projection.
    SetWidth(256);
    SetHeight(256);
    // ZWrite false matches the default in kGUIObjectLayerProps.
    SetZWrite(false);
}

// ---- registration -------------------------------------------------------------------------

void RegisterObjectLayers()
{
    // Each group gets a one-class table. The two older stream names are registered only as
    // classes.
    static const rtl::TClassInfo* const kShapes[] = { &ThvObjectLayer::StaticClass() };
    static const rtl::TClassInfo* const kGui[] = { &ThvGUIObjectLayer::StaticClass() };
    Register3DObjects("Shapes", kShapes);
    Register3DObjects("GUI", kGui);
    rtl::RegisterClass<ThvWZLayer>();
    rtl::RegisterClass<ThvScreenWZLayer>();
}
