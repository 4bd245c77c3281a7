// The 2D host shared by the scene control and the object layer: roots, links, style, fill,
// canvas and dirty rectangles, the paint of the roots, the design settings and the input
// routing. Any handler of an object may change the tree, the capture or the focus, or free
// the object or the host; the teardown of what it frees waits for the end of the event
// loop's call, so the routing runs on and reads the host's state again after each call.

#include "ui2d/ObjectHost.h"

#include "graphics/TwzBrush.h"
#include "graphics/TwzCanvas.h"
#include "graphics/TwzPosition.h"
#include "platform/rtl/Filer.h"
#include "platform/rtl/LiveSnapshot.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Reader.h"
#include "platform/rtl/Writer.h"
#include "platform/ui/Application.h"
#include "platform/ui/Input.h"
#include "scenebase/PointerRouting.h"
#include "ui2d/HostDesignMode.h"
#include "ui2d/Library2D.h"
#include "ui2d/TwzAnimation.h"
#include "ui2d/TwzControl.h"
#include "ui2d/TwzObject.h"
#include "ui2d/TwzResources.h"
#include "ui2d/TwzVisualObject.h"

#include <algorithm>
#include <cmath>

namespace ui2d {

namespace {

// More rectangles than this are painted as their union: clipping to many costs more than
// painting a little more.
constexpr size_t kMaxPaintRects = 20;

// Reported coordinates may be anything an object computed; far outside any surface they
// are all the same.
float WholePixels(float value)
{
    // NaN becomes 0; any other value is clamped to plus or minus 1e7, then truncated toward zero,
    // so -3.7 gives -3 and 2e9 gives 1e7.
    if (std::isnan(value))
        return 0;
    return std::trunc(std::clamp(value, -1e7f, 1e7f));
}

// Null for a null object or one that is not visual, so every caller can pass links through
// unchecked.
TwzVisualObject* Visual(TwzObject* object)
{
    return object ? object->AsVisual() : nullptr;
}

} // namespace

ObjectHost::ObjectHost(rtl::TComponent& self, std::unique_ptr<TwzBrush> fill)
    : m_fill(std::move(fill))
    , m_self(self)
{
    // The host enters the global scene list and SceneCount here; TearDown undoes both, and frees
    // the animation clock when the count reaches zero.
    RegisterScene(this);
    // Design time is read once, at construction, and decides input routing, selection and hit
    // testing from then on.
    m_designTime = self.IsDesigning();
    m_textRendering = wzAntiAlias;
    ++SceneCount;
}

ObjectHost::~ObjectHost() = default;

void ObjectHost::EnsureCanvas(int32_t width, int32_t height)
{
    // The canvas is made only once, and only when a default canvas class is set. A size of 0
    // becomes 1, so a 0 by 0 window still gets a 1 by 1 canvas. It takes the stored text
    // rendering.
    if (!m_canvas && DefaultCanvasClass) {
        m_canvas = DefaultCanvasClass->Create(std::max(width, 1), std::max(height, 1));
        m_canvas->SetTextRendering(m_textRendering);
    }
}

void ObjectHost::ResizeCanvas()
{
    // Requires an existing canvas. Text rendering is applied again after the back buffer is
    // resized.
    m_canvas->ResizeBackBuffer(std::max(SurfaceWidth(), 1), std::max(SurfaceHeight(), 1));
    m_canvas->SetTextRendering(m_textRendering);
}

void ObjectHost::TearDown()
{
    --SceneCount;
    if (SceneCount == 0)
        FreeAniThread();
    // The design menu and the design state go before the objects they refer to.
    m_designMode.reset();
    SetStyle(nullptr);
    // The pending loaded-repaint timer captures this host, so it is stopped before anything is
    // freed.
    StopLoadedRepaint();
    // Each root leaves the list and loses its links before it is freed, so it does not try to
    // leave this host again.
    while (!m_roots.empty()) {
        TwzObject* root = m_roots.front();
        m_roots.erase(m_roots.begin());
        root->AssignSceneRecursive(nullptr);
        root->Free();
    }
    // UnregisterScene runs last; it also clears the host link of any live object that still points
    // at this host.
    m_fill.reset();
    m_canvas.reset();
    UnregisterScene(this);
}

// ---- roots --------------------------------------------------------------------------------

void ObjectHost::AddObject(TwzObject* object)
{
    if (!object)
        return;
    // An object first leaves its parent or another host. The find keeps an object that is already
    // a root from being listed twice.
    if (object->GetParent())
        object->SetParent(nullptr);
    else if (IwzScene* other = object->GetScene(); other && other != this)
        other->RemoveObject(object);
    if (std::find(m_roots.begin(), m_roots.end(), object) == m_roots.end())
        m_roots.push_back(object);
    object->SetScene(this);
    object->InheritScene();
    TwzVisualObject* visual = object->AsVisual();
    // While the host is being destroyed, a visual root is only linked: it is not invalidated and
    // the root is not refitted.
    if (visual && !m_self.IsDestroying()) {
        visual->MarkUpdateRectDirty();
        visual->RecalcAbsolute();
        visual->InvalidateObject();
        RefitRoot();
    }
}

void ObjectHost::RemoveObject(TwzObject* object)
{
    if (!object || m_roots.empty())
        return;
    // The whole surface is repainted because the removed object's area must be redrawn without it.
    // With no roots the call does nothing.
    RepaintWhole();
    object->SetScene(nullptr);
    Notification(object, rtl::opRemove);
    std::erase(m_roots, object);
}

TwzObject* ObjectHost::GetRoot() const
{
    return m_roots.empty() ? nullptr : m_roots.front();
}

void ObjectHost::RefitRoot()
{
    // A single root always covers the host exactly, after its own scale.
    TwzVisualObject* root = m_roots.empty() ? nullptr : m_roots.front()->AsVisual();
    if (!root)
        return;
    const TwzPoint scale = root->GetScale()->GetPoint();
    // A zero scale would divide by zero, so the root keeps its bounds. Example: a 100 by 60
    // surface at scale 3, 2 gives 33.33 by 30, or about 33 by 30 when fitting in whole units.
    if (scale.X == 0 || scale.Y == 0)
        return;
    float width = static_cast<float>(SurfaceWidth()) / scale.X;
    float height = static_cast<float>(SurfaceHeight()) / scale.Y;
    if (FitsRootInWholeUnits()) {
        width = static_cast<float>(rtl::Round(static_cast<double>(SurfaceWidth()) / scale.X));
        height = static_cast<float>(rtl::Round(static_cast<double>(SurfaceHeight()) / scale.Y));
    }
    root->SetBounds(0, 0, width, height);
}

TwzVisualObject* ObjectHost::ObjectAtScenePoint(const TwzPoint& p)
{
    // Roots are searched from last to first, so the root added last is hit first. The first
    // non-visual root ends the search, so roots before it are not tested. Hidden roots are skipped
    // except at design time.
    for (size_t i = m_roots.size(); i-- > 0;) {
        TwzVisualObject* root = m_roots[i]->AsVisual();
        if (!root)
            break;
        if (!root->GetVisible() && !m_designTime)
            continue;
        if (TwzVisualObject* hit = root->FindObjectAt(p.X, p.Y))
            return hit;
    }
    return nullptr;
}

void ObjectHost::StoredRoots(const rtl::TGetChildProc& proc)
{
    // The loop walks a copy, so proc may add or remove roots without invalidating it.
    const std::vector<TwzObject*> roots = m_roots;
    for (TwzObject* object : roots) {
        if (object->GetStored())
            proc(object);
    }
}

// ---- style and properties -----------------------------------------------------------------

void ObjectHost::SetStyle(TwzResources* value)
{
    if (value == m_style)
        return;
    // The add-user and remove-user hooks are optional. The old style is released before the new
    // one is taken, and the tree is restyled only while the host is not being destroyed.
    if (m_style && StyleSheetUsers.removeUser)
        StyleSheetUsers.removeUser(m_style, this);
    m_style = value;
    if (m_style && StyleSheetUsers.addUser)
        StyleSheetUsers.addUser(m_style, this);
    if (!m_self.IsDestroying())
        UpdateStyle();
}

void ObjectHost::UpdateStyle()
{
    if (TwzObject* root = GetRoot())
        root->UpdateStyle();
}

void ObjectHost::SetFill(TwzBrush* value)
{
    // The value is copied into the owned brush. Null, or the owned brush itself, changes nothing.
    if (value && value != m_fill.get())
        m_fill->Assign(*value);
}

void ObjectHost::FillChanged()
{
    // Pending rectangles are dropped because the whole surface is repainted anyway.
    m_updateRects.clear();
    RepaintWhole();
}

void ObjectHost::SetTextRendering(TwzTextRendering value)
{
    if (value == m_textRendering)
        return;
    // The value is stored even without a canvas; EnsureCanvas applies it when the canvas is made.
    m_textRendering = value;
    if (m_canvas)
        m_canvas->SetTextRendering(value);
    RepaintWhole();
}

void ObjectHost::SetActiveControl(TwzControl* value)
{
    if (value == m_activeControl)
        return;
    m_activeControl = value;
    // Only m_activeObject gets a free notification. ForgetLinksTo clears m_activeControl when that
    // object goes. Focus is not moved while the component is loading.
    Relink(m_activeObject, value);
    if (value && !m_self.IsLoading())
        value->FocusObject();
}

// ---- design mode --------------------------------------------------------------------------

HostDesignMode* ObjectHost::GetDesignMode()
{
    // The design mode is made on first need, only at design time and not during destruction.
    // Callers get null otherwise and must check.
    if (!m_designMode && m_designTime && !m_self.IsDestroying())
        m_designMode = MakeDesignMode();
    return m_designMode.get();
}

void ObjectHost::InsertObjectByClassName(const std::string& className)
{
    if (HostDesignMode* design = GetDesignMode())
        design->InsertObjectByClassName(className);
}

TwzObject* ObjectHost::GetDesignDropTarget() const
{
    return m_designMode ? m_designMode->GetDropTarget() : nullptr;
}

void ObjectHost::SetSelected(TwzObject* object)
{
    if (!m_designTime)
        return;
    // Selection exists only at design time and accepts null or an object of this host; objects of
    // other hosts are ignored.
    if (!object || object->GetScene() == this)
        Relink(m_selected, object);
}

void ObjectHost::SetDesignDblClickObject(TwzObject* object)
{
    Relink(m_designDblClickObject, object);
}

void ObjectHost::DefineDesignSettings(rtl::TFiler& filer)
{
    m_snap.Define(filer, m_self, [this](bool value) { m_snap.gridShow = value; });
}

void ObjectHost::LoadedSettings()
{
    m_snap.Loaded();
    platform::ui::Application* app = platform::ui::Application::TryCurrent();
    // Without an application nothing is scheduled. A pending timer (a non-zero id) is not started
    // twice.
    if (!app || m_loadedTimer != 0)
        return;
    // A one-shot 1 ms timer: it stops itself and clears the id before invalidating a 65535 by
    // 65535 area that covers any surface, so the first repaint after loading is full.
    m_loadedTimer = app->StartTimer(1, [this](uint32_t id) {
        platform::ui::Application::Current().StopTimer(id);
        m_loadedTimer = 0;
        AddUpdateRect({ 0, 0, 65535, 65535 });
    });
}

void ObjectHost::StopLoadedRepaint()
{
    // Zero means no timer is pending. The id is cleared even when no application remains to stop
    // it.
    if (m_loadedTimer == 0)
        return;
    if (platform::ui::Application* app = platform::ui::Application::TryCurrent())
        app->StopTimer(m_loadedTimer);
    m_loadedTimer = 0;
}

// ---- links --------------------------------------------------------------------------------

bool ObjectHost::Holds(const rtl::TComponent* component) const
{
    // The six object links that take free notifications. The style and m_activeControl are not
    // among them.
    for (const TwzObject* link :
        { m_activeObject, m_focused, m_captured, m_hovered, m_selected, m_designDblClickObject }) {
        if (link && static_cast<const rtl::TComponent*>(link) == component)
            return true;
    }
    return false;
}

void ObjectHost::Relink(TwzObject*& link, TwzObject* value)
{
    if (link == value)
        return;
    TwzObject* old = link;
    // The link is assigned before Holds runs, so the link being changed no longer counts. The old
    // object keeps its notification while another link still holds it.
    link = value;
    // Another link may still point at the old object; its notification stays until none does.
    if (old && !Holds(old))
        old->RemoveFreeNotification(&m_self);
    if (value)
        value->FreeNotification(&m_self);
}

bool ObjectHost::ForgetLinksTo(rtl::TComponent* component)
{
    if (!component)
        return false;
    // Capture is checked before the links are cleared, so the caller learns whether the freed
    // component was the captured one.
    const bool captured = m_captured && static_cast<rtl::TComponent*>(m_captured) == component;
    for (TwzObject** link :
        { &m_activeObject, &m_focused, &m_captured, &m_hovered, &m_selected, &m_designDblClickObject }) {
        // Every link that points at the component is cleared, since one object can be hovered,
        // focused and captured at once.
        if (*link && static_cast<rtl::TComponent*>(*link) == component)
            *link = nullptr;
    }
    if (!m_activeObject)
        m_activeControl = nullptr;
    if (m_style && static_cast<rtl::TComponent*>(m_style) == component)
        SetStyle(nullptr);
    return captured;
}

void ObjectHost::SetCaptured(TwzObject* object)
{
    Relink(m_captured, object);
    // CaptureChanged hears whether capture is now held or released.
    CaptureChanged(object != nullptr);
}

void ObjectHost::SetFocused(TwzObject* object)
{
    if (object == m_focused)
        return;
    // Null may always clear focus; an object is refused when the host accepts no focus.
    if (object && !AcceptsFocus())
        return;
    // A greyed control, or one inside a greyed panel, takes no keys: it takes no focus.
    if (TwzVisualObject* visual = Visual(object); visual && !visual->GetAbsoluteEnabled())
        return;
    // FocusArrived runs only when routing moved focus and it still rests on this object, since the
    // handlers run during the move may have moved it elsewhere.
    if (scenebase::routing::MoveFocusTo(*this, Visual(object)) && object && m_focused == object)
        FocusArrived();
}

TwzVisualObject* ObjectHost::CapturedObject() const
{
    return Visual(m_captured);
}

TwzVisualObject* ObjectHost::HoveredObject() const
{
    return Visual(m_hovered);
}

TwzVisualObject* ObjectHost::FocusedObject() const
{
    return Visual(m_focused);
}

void ObjectHost::LinkHovered(TwzVisualObject* object)
{
    Relink(m_hovered, object);
}

void ObjectHost::LinkFocused(TwzVisualObject* object)
{
    Relink(m_focused, object);
}

TwzVisualObject* ObjectHost::VisualParentOf(TwzVisualObject& object)
{
    return Visual(object.GetParent());
}

// ---- dirty rectangles and painting --------------------------------------------------------

bool ObjectHost::TakesUpdates() const
{
    if (m_disableUpdate || m_self.IsDestroying() || !m_canvas)
        return false;
    // A buffered canvas takes updates only once it has buffer bits; an unbuffered one always does.
    return !m_canvas->IsBuffered() || m_canvas->GetBufferBits();
}

std::optional<TwzRect> ObjectHost::UpdateRectOnSurface(const TwzRect& rect) const
{
    // Edges are truncated to whole pixels, and the far edges are extended by one to cover a cut
    // fraction: 10.6, 5.2, 20.3, 8.9 gives 10, 5, 21, 9.
    const TwzRect r { WholePixels(rect.Left), WholePixels(rect.Top), WholePixels(rect.Right) + 1,
        WholePixels(rect.Bottom) + 1 };
    // A rectangle wholly outside the surface gives nullopt, for example one with Right at or below
    // 0.
    if (r.Left >= static_cast<float>(SurfaceWidth()) || r.Right <= 0
        || r.Top >= static_cast<float>(SurfaceHeight()) || r.Bottom <= 0)
        return std::nullopt;
    return r;
}

void ObjectHost::LimitPaintRects(std::vector<TwzRect>& rects)
{
    // Twenty or fewer rectangles pass through unchanged; twenty-one or more become their single
    // union.
    if (rects.size() <= kMaxPaintRects)
        return;
    TwzRect all = rects.front();
    for (const TwzRect& r : rects)
        all = RectUnion(all, r);
    rects.assign(1, all);
}

bool ObjectHost::PixelArea(const TwzRect& r, int32_t width, int32_t height, platform::ui::Rect& area)
{
    // The near edges are truncated and the far edges rounded up, then clamped to the surface. With
    // a width of 8, 2.5 to 10.2 gives 2 to 8. The result is false when nothing remains.
    area.left = std::max(static_cast<int32_t>(WholePixels(r.Left)), 0);
    area.top = std::max(static_cast<int32_t>(WholePixels(r.Top)), 0);
    area.right = std::min(static_cast<int32_t>(WholePixels(std::ceil(r.Right))), width);
    area.bottom = std::min(static_cast<int32_t>(WholePixels(std::ceil(r.Bottom))), height);
    return area.right > area.left && area.bottom > area.top;
}

bool ObjectHost::PaintRoots(TwzCanvas& canvas, std::span<const TwzRect> rects)
{
    canvas.ResetClipRect();
    canvas.SetMatrix(IdentityMatrix);
    canvas.SetClipRects(rects);
    PaintBackground(canvas, rects);
    // Stroke and brush settings are reset, so each paint starts from the same canvas state
    // whatever the previous paint left.
    canvas.SetStrokeThickness(1);
    canvas.SetStrokeCap(wzCapFlat);
    canvas.SetStrokeJoin(wzJoinMiter);
    canvas.SetStrokeDash(wzDashSolid);
    canvas.GetStroke().SetStyle(wzBrushSolid);
    canvas.GetFill().SetStyle(wzBrushSolid);

    // Objects may change the tree while they paint: the walk goes over what was there and
    // skips what has gone since.
    for (TwzVisualObject* visual :
        rtl::LiveSnapshot<TwzVisualObject>(m_roots, [](TwzObject* root) { return root->AsVisual(); })) {
        if (!visual->GetVisible())
            continue;
        const TwzRect area = visual->GetUpdateRect();
        // A root whose update rectangle meets none of the dirty rectangles is not painted at all.
        const bool dirty = std::any_of(
            rects.begin(), rects.end(), [&](const TwzRect& r) { return RectsIntersect(area, r); });
        if (!dirty)
            continue;
        canvas.SetMatrix(visual->GetAbsoluteMatrix());
        visual->BeforePaint();
        visual->Paint();
        visual->AfterPaint();
        visual->PaintChildren();
        if (visual->OnPaint) {
            // Painting the children changes the matrix, so it is set again before OnPaint draws in
            // the root's local coordinates.
            canvas.SetMatrix(visual->GetAbsoluteMatrix());
            visual->OnPaint(visual, &canvas, visual->GetLocalRect());
        }
    }
    // The design overlay and the true result apply only to the host's own canvas, not to a canvas
    // passed in from elsewhere.
    if (m_designTime && m_canvas.get() == &canvas) {
        if (HostDesignMode* design = GetDesignMode())
            design->PaintOverlay(canvas);
    }
    return m_canvas.get() == &canvas;
}

void ObjectHost::PaintBackground(TwzCanvas& canvas, std::span<const TwzRect> rects)
{
    const TwzBrushStyle style = m_fill->GetStyle();
    const TwzColor color = m_fill->GetSolidColor();
    // A brush of style none, or a solid brush with alpha 0, counts as transparent.
    if (style == wzBrushNone || (style == wzBrushSolid && (color >> 24) == 0)) {
        // A transparent host, or one whose alpha shows, clears to nothing; an opaque one to its
        // colour without alpha, so that a window (which ignores alpha) shows the colour.
        const TwzColor clear = GetTransparency() || ShowsAlpha() ? 0u : (color & 0x00FFFFFFu);
        for (const TwzRect& r : rects)
            canvas.ClearRect(r, clear);
        return;
    }
    canvas.GetFill().Assign(*m_fill);
    // The fill extends one pixel past each edge of the surface; the clip rectangles set in
    // PaintRoots limit it to the dirty area.
    canvas.FillRect(
        { -1, -1, static_cast<float>(SurfaceWidth()) + 1, static_cast<float>(SurfaceHeight()) + 1 }, 0, 0,
        TwzCorners {}, 1);
}

// ---- input --------------------------------------------------------------------------------

void ObjectHost::SendMouseMove(TwzVisualObject& object, platform::ui::ShiftState shift)
{
    // Objects get the grid-snapped position, not the raw one, in their own local coordinates.
    const TwzPoint local = object.AbsoluteToLocal(m_snappedPos);
    object.MouseMove(shift, local.X, local.Y, 0, 0);
}

void ObjectHost::SendMouseUp(
    TwzVisualObject& object, platform::ui::MouseButton button, platform::ui::ShiftState shift)
{
    const TwzPoint local = object.AbsoluteToLocal(m_snappedPos);
    object.MouseUp(button, shift, local.X, local.Y);
}

void ObjectHost::RoutePress(
    platform::ui::MouseButton button, platform::ui::ShiftState shift, float x, float y)
{
    // All three positions are recorded before any handler runs, so handlers and the design mode
    // read the current press.
    m_mousePos = { x, y };
    m_snappedPos = { SnapToGrid(x), SnapToGrid(y) };
    m_downPos = m_snappedPos;
    if (m_designTime) {
        if (HostDesignMode* design = GetDesignMode())
            design->MouseDown(button, shift, x, y);
        return;
    }
    TwzVisualObject* object = ObjectUnderPointer();
    if (!object) {
        PressedNothing();
        return;
    }
    // A size grip starts a window resize instead of receiving MouseDown.
    if (dynamic_cast<const IwzSizeGrip*>(object)) {
        BeginWindowResize();
        return;
    }
    const TwzPoint local = object->AbsoluteToLocal(m_snappedPos);
    object->MouseDown(button, shift, local.X, local.Y);
    // Automatic dragging starts after MouseDown, so the handler has already run when the drag
    // begins.
    if (object->GetDragMode() == wzDragAutomatic)
        object->BeginAutoDrag();
}

std::optional<scenebase::routing::MoveResult<TwzVisualObject>> ObjectHost::RouteMove(
    platform::ui::ShiftState shift, float x, float y)
{
    m_snappedPos = { SnapToGrid(x), SnapToGrid(y) };
    m_mousePos = { x, y };
    if (m_designTime) {
        if (HostDesignMode* design = GetDesignMode())
            design->MouseMove(shift, x, y);
        m_downPos = m_snappedPos;
        return std::nullopt;
    }
    const scenebase::routing::MoveResult<TwzVisualObject> moved = scenebase::routing::RouteMove(*this, shift);
    // The down position follows the pointer except during a captured move, which keeps measuring
    // from the press.
    if (moved.route != scenebase::routing::MoveRoute::Captured)
        m_downPos = m_snappedPos;
    return moved;
}

void ObjectHost::RouteRelease(
    platform::ui::MouseButton button, platform::ui::ShiftState shift, float x, float y)
{
    if (m_designTime) {
        if (HostDesignMode* design = GetDesignMode())
            design->MouseUp(button, shift, x, y);
        return;
    }
    scenebase::routing::RouteRelease(*this, button, shift);
}

void ObjectHost::RouteWheel(platform::ui::ShiftState shift, int32_t wheelDelta, bool& handled)
{
    // At design time wheel events are ignored and handled stays as the caller set it.
    if (!m_designTime)
        scenebase::routing::RouteWheel(*this, shift, wheelDelta, handled);
}

void ObjectHost::LeaveHovered()
{
    scenebase::routing::LeaveHovered(*this);
}

bool ObjectHost::RouteDialogKey(
    uint16_t& key, platform::ui::ShiftState shift, std::span<const uint16_t> dialogKeys)
{
    // Only keys in the dialog list reach the root. The root handles a key by setting it to 0,
    // which makes the call answer true.
    if (key == 0 || std::find(dialogKeys.begin(), dialogKeys.end(), key) == dialogKeys.end())
        return false;
    if (TwzVisualObject* root = Visual(GetRoot()))
        root->DialogKey(key, shift);
    return key == 0;
}

void ObjectHost::RouteKeyDown(uint16_t& key, char16_t& keyChar, platform::ui::ShiftState shift)
{
    scenebase::routing::KeyDownToFocused(*this, key, keyChar, shift);
}

void ObjectHost::RouteKeyUp(uint16_t& key, char16_t& keyChar, platform::ui::ShiftState shift)
{
    // At design time Delete goes to the design mode first and is then still routed to the focused
    // object.
    if (m_designTime && key == platform::ui::vk::kDelete) {
        if (HostDesignMode* design = GetDesignMode())
            design->KeyUp(key);
    }
    scenebase::routing::KeyUpToFocused(*this, key, keyChar, shift);
}

} // namespace ui2d
