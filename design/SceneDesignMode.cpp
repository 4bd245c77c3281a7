// The design mode of the 2D hosts: the selection and the designer hook, the mouse (handles,
// moving with grid and line snapping, Alt-drag reparenting, resizing and turning), the Delete
// key, and the 2D scene control's own answers to the hooks. The overlays are in
// SceneDesignOverlay.cpp, the design menu and its commands in SceneDesignCommands.cpp.

#include "design/SceneDesignMode.h"

#include "design/SceneDesignGeometry.h"
#include "graphics/TwzPosition.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/LiveSnapshot.h"
#include "platform/ui/Window.h"
#include "ui2d/IwzScene.h"
#include "ui2d/Library2D.h"
#include "ui2d/ObjectHost.h"
#include "ui2d/SceneDesignerHook.h"
#include "ui2d/TwzBackground.h"
#include "ui2d/TwzCustomScene.h"
#include "ui2d/TwzObject.h"
#include "ui2d/TwzVisualObject.h"

#include <algorithm>
#include <cmath>
#include <numbers>

using platform::ui::MouseButton;
using platform::ui::ShiftFlag;
using platform::ui::ShiftState;

namespace design {

// The geometry the design mode shares between its files.
using namespace detail;

namespace {

// A sibling relation counts in CollectSnapObjects only when its two values differ by strictly less
// than this, so a gap of exactly 2 does not snap.
constexpr float kSnapTolerance = 2;
// The wider reach used by SnapToLines while resizing: a dragged edge within strictly less than 4
// units of a remembered sibling's edge is pulled onto it.
constexpr float kLineSnapTolerance = 4;

// MouseDown and UpdateHover both walk this list. MouseDown takes the first handle whose square
// holds the pointer, so where squares overlap on a small object, rotation beats the corners and
// the corners beat the edge midpoints.
constexpr DesignDrag kHandleOrder[]
    = { DesignDrag::Rotation, DesignDrag::LeftTop, DesignDrag::RightTop, DesignDrag::LeftBottom,
          DesignDrag::RightBottom, DesignDrag::Top, DesignDrag::Bottom, DesignDrag::Left, DesignDrag::Right };

// Maps a handle to its slot in the nine-entry m_hover. Rotation goes to 0, and LeftTop..Right go
// to 1..8 by their enum distance from LeftTop. For example, Top is 6 - 2 + 1 = 5. Other values
// would index past the array, so GetHover filters them first.
size_t HoverIndex(DesignDrag handle)
{
    return handle == DesignDrag::Rotation
        ? 0
        : static_cast<size_t>(handle) - static_cast<size_t>(DesignDrag::LeftTop) + 1;
}

// These are the drags after which MouseUp realigns the parent and reports a change. The range test
// relies on the four corners being adjacent in DesignDrag, from LeftTop to RightBottom; edges and
// rotation are excluded.
bool IsCornerOrMove(DesignDrag drag)
{
    return drag == DesignDrag::Move || (drag >= DesignDrag::LeftTop && drag <= DesignDrag::RightBottom);
}

// The centre of a handle in the selection's local coordinates.
TwzPoint HandleCentre(TwzVisualObject& object, DesignDrag handle)
{
    // Right and bottom come from the design rect and midpoints from width and height, while left
    // and top are always 0. The rotation handle sits 10 units above the top midpoint. The default
    // case returns the origin; it is only reached for None or Move, which kHandleOrder never
    // passes.
    const TwzRect r = object.GetDesignRect();
    const float w = object.GetWidth();
    const float h = object.GetHeight();
    switch (handle) {
    case DesignDrag::Rotation:
        return { w / 2, -10 };
    case DesignDrag::LeftTop:
        return { 0, 0 };
    case DesignDrag::RightTop:
        return { r.Right, 0 };
    case DesignDrag::LeftBottom:
        return { 0, r.Bottom };
    case DesignDrag::RightBottom:
        return { r.Right, r.Bottom };
    case DesignDrag::Top:
        return { w / 2, 0 };
    case DesignDrag::Bottom:
        return { w / 2, r.Bottom };
    case DesignDrag::Left:
        return { 0, h / 2 };
    case DesignDrag::Right:
        return { r.Right, h / 2 };
    default:
        return {};
    }
}

// The handle counts as hit within a square of half-size kHandleHalf, edges included, tested on
// both axes.
bool OverHandle(const TwzPoint& local, const TwzPoint& centre)
{
    return std::abs(local.X - centre.X) <= kHandleHalf && std::abs(local.Y - centre.Y) <= kHandleHalf;
}

// The box of a local rectangle in scene coordinates.
TwzRect SceneBox(TwzVisualObject* space, const TwzRect& r)
{
    // All four corners are mapped, not just two, so a turned object yields the axis-aligned box
    // around its turned outline. A null space means the rectangle is already in scene coordinates.
    const TwzPoint corners[]
        = { { r.Left, r.Top }, { r.Right, r.Top }, { r.Left, r.Bottom }, { r.Right, r.Bottom } };
    TwzRect box {};
    for (size_t i = 0; i < 4; ++i) {
        const TwzPoint p = space ? space->LocalToAbsolute(corners[i]) : corners[i];
        // The first corner seeds the box, so the min/max never compares against a zero-initialised
        // rectangle.
        if (i == 0) {
            box = { p.X, p.Y, p.X, p.Y };
            continue;
        }
        box.Left = std::min(box.Left, p.X);
        box.Top = std::min(box.Top, p.Y);
        box.Right = std::max(box.Right, p.X);
        box.Bottom = std::max(box.Bottom, p.Y);
    }
    return box;
}

// Walks up the parent chain starting from the object itself, so an object counts as inside itself.
bool IsInside(TwzObject* object, TwzObject* ancestor)
{
    for (TwzObject* o = object; o; o = o->GetParent())
        if (o == ancestor)
            return true;
    return false;
}

} // namespace

// ---- construction -------------------------------------------------------------------------

SceneDesignMode::SceneDesignMode(ui2d::ObjectHost& host)
    : m_host(host)
    , m_hostComponent(host.GetComponent())
{ }

SceneDesignMode::~SceneDesignMode() = default;

// The host keeps the selected object. A selected object that is not visual reads as no selection
// here, so the handles and drags ignore it.
TwzVisualObject* SceneDesignMode::Selection() const
{
    TwzObject* selected = m_host.GetSelected();
    return selected ? selected->AsVisual() : nullptr;
}

rtl::TComponent* SceneDesignMode::Owner() const
{
    return m_host.GetOwner();
}

// The root is added and fitted even when naming fails or there is no designer; it then keeps
// whatever name it was made with.
void SceneDesignMode::CreateRoot()
{
    rtl::TComponent* owner = m_host.GetOwner();
    TwzVisualObject* root = NewRoot(owner);
    if (SceneDesigner) {
        try {
            root->SetName(SceneDesigner->UniqueName(owner, "Root"));
        } catch (const rtl::ComponentError&) { }
    }
    m_host.AddObject(root);
    // Fitting comes after adding, so the host fits the root it now holds.
    m_host.RefitRoot();
}

void SceneDesignMode::RaiseDesignChange()
{
    m_host.OnDesignChange(m_host.GetComponent());
}

TwzRect SceneDesignMode::ClientRect() const
{
    return m_host.SurfaceRect();
}

// Extra selections freed since they were added have empty watches and are left out, so callers
// only ever see live objects.
std::vector<TwzObject*> SceneDesignMode::ExtraSelection() const
{
    std::vector<TwzObject*> list;
    for (const rtl::Watch<TwzObject>& object : m_extra)
        if (object)
            list.push_back(object.Get());
    return list;
}

std::vector<TwzVisualObject*> SceneDesignMode::SnapObjects() const
{
    std::vector<TwzVisualObject*> list;
    // Siblings freed during the drag drop out here the same way.
    for (const rtl::Watch<TwzVisualObject>& object : m_snapObjects)
        if (object)
            list.push_back(object.Get());
    return list;
}

bool SceneDesignMode::GetHover(DesignDrag handle) const
{
    // None, Move and any other non-handle value answer false before m_hover is indexed.
    if (handle != DesignDrag::Rotation && !IsResize(handle))
        return false;
    return m_hover[HoverIndex(handle)];
}

TwzObject* SceneDesignMode::GetDropTarget() const
{
    return m_dropTarget.Get();
}

// ---- the designer hook --------------------------------------------------------------------

void SceneDesignMode::NotifySelect(TwzObject* object, bool withExtra)
{
    // A freed host has left its form: the designer hears nothing more of it.
    if (!SceneDesigner || !HostAlive())
        return;
    // Without withExtra the designer gets an empty extra list, which replaces the multi-selection
    // with the single object.
    const std::vector<TwzObject*> extra = withExtra ? ExtraSelection() : std::vector<TwzObject*> {};
    SceneDesigner->SelectObject(Owner(), object, extra);
}

void SceneDesignMode::NotifyModified()
{
    if (SceneDesigner && HostAlive())
        SceneDesigner->Modified(Owner());
}

std::string SceneDesignMode::UniqueName(const std::string& baseName) const
{
    // Once the host has gone, no designer is asked and the result is empty.
    return SceneDesigner && HostAlive() ? SceneDesigner->UniqueName(Owner(), baseName) : std::string();
}

void SceneDesignMode::NameObject(TwzObject& object, const std::string& baseName)
{
    // Without a designer the object's current name is left untouched.
    if (!SceneDesigner)
        return;
    try {
        object.SetName(UniqueName(baseName));
    } catch (const rtl::ComponentError&) {
        // A designer that answers a name in use leaves the object unnamed.
    }
}

// ---- selection ----------------------------------------------------------------------------

void SceneDesignMode::SelectObject(TwzVisualObject* object)
{
    TwzVisualObject* next = object;
    // The old selection is invalidated while it is still selected, so its area still includes the
    // handles that must be erased.
    TwzVisualObject* old = Selection();
    if (old) {
        old->MarkUpdateRectDirty();
        old->InvalidateObject();
    }
    m_host.SetSelected(object);
    // The old selection's area no longer grows for the handles.
    if (old && old != object)
        old->MarkUpdateRectDirty();
    if (next) {
        // DesignSelect runs the object's own handlers before the designer hears of the selection.
        next->DesignSelect();
        // An object its own handlers freed is selected for nobody.
        if (next->IsFreed())
            return;
    }
    // Only an object that survived its handlers reaches the designer, the change event and the
    // repaint below.
    NotifySelect(next, false);
    RaiseDesignChange();
    if (next) {
        next->MarkUpdateRectDirty();
        next->InvalidateObject();
    }
}

// ---- mouse --------------------------------------------------------------------------------

void SceneDesignMode::MouseDown(MouseButton button, ShiftState shift, float x, float y)
{
    // Holds this mode alive for the whole call, since handlers reached from here may drop the
    // host's reference to it.
    const auto keep = shared_from_this();
    m_mousePos = { x, y };
    // The press point is grid-snapped and becomes the first m_downPos. The first move's delta is
    // therefore measured from the snapped press, not the raw one.
    m_snappedPos = { m_host.SnapToGrid(x), m_host.SnapToGrid(y) };
    m_downPos = m_snappedPos;
    // Each drag gathers its alignment siblings afresh.
    m_snapObjects.clear();

    // A press on an empty host first makes the root, so there is something to hit and select.
    if (!m_host.GetRoot())
        CreateRoot();
    // A right press opens the menu and then carries on like any press, so it also selects or
    // starts a drag on what lies under the pointer.
    if (button == MouseButton::Right) {
        PopupDesignMenu();
        // The menu ran a loop of its own, whose teardown may have taken the host.
        if (!HostAlive())
            return;
    }

    TwzVisualObject* selection = Selection();
    // Handles are only tested when the selection shows them. A press on one starts that drag and
    // keeps the current selection.
    if (selection && !selection->GetNoDesignHandles()) {
        const TwzPoint local = selection->AbsoluteToLocal(m_mousePos);
        for (DesignDrag handle : kHandleOrder) {
            if (!OverHandle(local, HandleCentre(*selection, handle)))
                continue;
            NotifySelect(selection, false);
            RaiseDesignChange();
            m_drag = handle;
            return;
        }
    }

    TwzVisualObject* hit = m_host.ObjectAtScenePoint(m_mousePos);
    // A double click is only passed on to the object that is already selected.
    if (hit && hit == selection && shift.Has(ShiftFlag::Double))
        hit->DesignDblClick();
    // Before the press is routed on: an object the double click's handlers freed is neither
    // added nor selected.
    if (!hit || hit->IsFreed())
        return;
    selection = Selection();
    // Ctrl+press on another object keeps the main selection. An object already in the extra list
    // swaps places with the current selection; a new one is appended. No drag starts. Ctrl+press
    // on the selected object itself falls through to a plain select.
    if (shift.Has(ShiftFlag::Ctrl) && hit != selection) {
        auto entry = std::find_if(
            m_extra.begin(), m_extra.end(), [&](const rtl::Watch<TwzObject>& e) { return e.Get() == hit; });
        if (entry != m_extra.end())
            *entry = selection;
        else
            m_extra.emplace_back(hit);
        NotifySelect(selection, true);
        return;
    }
    // A plain press drops the extra selection, selects the hit object and starts moving it.
    m_extra.clear();
    SelectObject(hit);
    m_drag = DesignDrag::Move;
}

void SceneDesignMode::UpdateHover()
{
    TwzVisualObject* selection = Selection();
    // Without a selection or its handles, the hover flags are left as they are.
    if (!selection || selection->GetNoDesignHandles())
        return;
    const TwzPoint local = selection->AbsoluteToLocal(m_mousePos);
    for (DesignDrag handle : kHandleOrder) {
        const TwzPoint centre = HandleCentre(*selection, handle);
        const bool over = OverHandle(local, centre);
        bool& flag = m_hover[HoverIndex(handle)];
        // Only a handle whose hover state flipped queues a repaint: its square mapped to the scene
        // and grown by 2 to cover its outline.
        if (over == flag)
            continue;
        flag = over;
        TwzRect square { centre.X - kHandleHalf, centre.Y - kHandleHalf, centre.X + kHandleHalf,
            centre.Y + kHandleHalf };
        TwzRect area = SceneBox(selection, square);
        RectInflate(area, 2, 2);
        m_host.AddUpdateRect(area);
    }
}

void SceneDesignMode::MouseMove(ShiftState shift, float x, float y)
{
    const auto keep = shared_from_this();
    m_mousePos = { x, y };
    m_snappedPos = { m_host.SnapToGrid(x), m_host.SnapToGrid(y) };
    UpdateHover();
    // Drags only act while the left button is held, and only when there is a selection.
    if (!shift.Has(ShiftFlag::Left) || !Selection())
        return;
    if (m_drag == DesignDrag::Move)
        MoveSelection(shift);
    else if (m_drag == DesignDrag::Rotation)
        RotateSelection();
    else if (IsResize(m_drag))
        ResizeSelection();
    // After each step the current snapped point becomes the reference, so every move applies only
    // the increment since the previous event. Pressing at snapped x 100 and moving to 103 moves by
    // 3.
    m_downPos = m_snappedPos;
}

void SceneDesignMode::MoveSelection(ShiftState shift)
{
    TwzVisualObject* selection = Selection();
    // The delta is taken in scene units. It is turned into the parent's space, where the Position
    // lives, or into the selection's own space for a root. A vector conversion ignores the
    // translation.
    TwzPoint delta { m_mousePos.X - m_downPos.X, m_mousePos.Y - m_downPos.Y };
    TwzVisualObject* parent = VisualParentOf(selection);
    delta = parent ? parent->AbsoluteToLocalVector(delta) : selection->AbsoluteToLocalVector(delta);
    TwzPosition* position = selection->GetPosition();
    // Each coordinate is grid-snapped after the delta is added, so the object lands on the grid
    // however far the pointer went.
    position->SetX(m_host.SnapToGrid(position->GetX() + delta.X));
    position->SetY(m_host.SnapToGrid(position->GetY() + delta.Y));
    // This may pull the selection further onto a sibling's line and shift m_snappedPos to match.
    // That shift then carries into m_downPos.
    CollectSnapObjects(true);
    // A selection its move's handlers freed is no drop's source: it marks no target and goes
    // into none.
    if (selection->IsFreed())
        return;

    // The selection is not its own target: it stays locked while the target is looked up.
    const bool wasLocked = selection->GetLocked();
    selection->SetLocked(true);
    TwzVisualObject* target = m_host.ObjectAtScenePoint(m_mousePos);
    selection->SetLocked(wasLocked);
    // NOTE: an object can never go inside itself, so its own subtree offers no target.
    if (!target || IsInside(target, selection) || target == VisualParentOf(selection)) {
        SetDropTarget(nullptr);
        return;
    }
    SetDropTarget(target);
    // Without Alt the target is only highlighted; with Alt the object is reparented on this very
    // step.
    if (!shift.Has(ShiftFlag::Alt))
        return;
    // Moved inside the target, the object keeps its place on the screen.
    const TwzPoint origin = selection->LocalToAbsolute({ 0, 0 });
    selection->SetParent(target);
    // Handlers may have put it elsewhere, or freed it (it left every parent).
    if (selection->GetParent() != target)
        return;
    selection->GetPosition()->SetPoint(target->AbsoluteToLocal(origin));
}

void SceneDesignMode::SetDropTarget(TwzVisualObject* target)
{
    // Setting the same target again repaints nothing.
    if (target == m_dropTarget.Get())
        return;
    if (TwzVisualObject* old = m_dropTarget) {
        old->InvalidateObject();
        // The watch is cleared before the area is recomputed, so the old target's update rect no
        // longer counts it as highlighted.
        m_dropTarget = nullptr;
        old->MarkUpdateRectDirty();
    }
    if (!target)
        return;
    // The new target is set first and marked second, for the same reason in reverse.
    m_dropTarget = target;
    target->MarkUpdateRectDirty();
    target->InvalidateObject();
}

void SceneDesignMode::RotateSelection()
{
    TwzVisualObject* selection = Selection();
    // Both pointer points are measured from the centre, in the selection's local coordinates.
    const TwzPoint c { selection->GetWidth() / 2, selection->GetHeight() / 2 };
    const TwzPoint a = selection->AbsoluteToLocal(m_snappedPos);
    const TwzPoint b = selection->AbsoluteToLocal(m_downPos);
    const TwzPoint u { a.X - c.X, a.Y - c.Y };
    const TwzPoint v { b.X - c.X, b.Y - c.Y };
    const float lengths = std::hypot(u.X, u.Y) * std::hypot(v.X, v.Y);
    // The pointer on the centre (or a point gone to infinity) gives no angle.
    if (!(lengths > 0) || !std::isfinite(lengths))
        return;
    // The clamp keeps acos defined when rounding pushes the quotient slightly past ±1.
    const float cosine = std::clamp((u.X * v.X + u.Y * v.Y) / lengths, -1.0f, 1.0f);
    const float angle = std::acos(cosine) * 180 / std::numbers::pi_v<float>;
    // The cross product's sign picks the turning direction. For example, v = (10, 0) and u = (0,
    // 10) give a cosine of 0, so 90°. The cross product is 0·0 − 10·10 = −100, so 90 is added.
    if (u.X * v.Y - u.Y * v.X < 0)
        selection->SetRotateAngle(selection->GetRotateAngle() + angle);
    else
        selection->SetRotateAngle(selection->GetRotateAngle() - angle);
}

void SceneDesignMode::ResizeSelection()
{
    TwzVisualObject* selection = Selection();
    // The pointer is taken into local coordinates and pulled onto sibling edges before replacing
    // the dragged sides.
    const TwzPoint p = SnapToLines(selection->AbsoluteToLocal(m_snappedPos));
    const TwzRect r = selection->GetDesignRect();
    TwzRect next = r;
    // Only the dragged sides take the pointer's coordinates. With RightBottom, r = {0, 0, 50, 30}
    // and p = (70, 40) give {0, 0, 70, 40}. Edge handles change a single side.
    switch (m_drag) {
    case DesignDrag::LeftTop:
        next = { p.X, p.Y, r.Right, r.Bottom };
        break;
    case DesignDrag::RightTop:
        next = { r.Left, p.Y, p.X, r.Bottom };
        break;
    case DesignDrag::LeftBottom:
        next = { p.X, r.Top, r.Right, p.Y };
        break;
    case DesignDrag::RightBottom:
        next = { r.Left, r.Top, p.X, p.Y };
        break;
    case DesignDrag::Top:
        next = { r.Left, p.Y, r.Right, r.Bottom };
        break;
    case DesignDrag::Bottom:
        next = { r.Left, r.Top, r.Right, p.Y };
        break;
    case DesignDrag::Left:
        next = { p.X, r.Top, r.Right, r.Bottom };
        break;
    case DesignDrag::Right:
        next = { r.Left, r.Top, p.X, r.Bottom };
        break;
    default:
        return;
    }
    selection->SetBoundsRect(next);
}

void SceneDesignMode::MouseUp(MouseButton, ShiftState, float, float)
{
    const auto keep = shared_from_this();
    // The snap lines are repainted before m_snapObjects is cleared and m_drag reset, because
    // SnapLineAreas needs both to find where the last lines were drawn.
    SetDropTarget(nullptr);
    InvalidateSnapLines();
    m_snapObjects.clear();
    // The drag ends here whatever happens below. Edge resizes and rotation return without
    // realigning or reporting a change.
    const DesignDrag drag = std::exchange(m_drag, DesignDrag::None);
    TwzVisualObject* selection = Selection();
    if (!selection || !IsCornerOrMove(drag))
        return;
    if (TwzVisualObject* parent = VisualParentOf(selection))
        parent->RealignChildren();
    NotifyModified();
    // A root that moved is fitted to the host again; one the handlers freed is no root.
    if (!selection->IsFreed() && !selection->GetParent())
        m_host.RefitRoot();
}

// Delete acts on key release. The host drops the selection before Free, so it never holds the
// freed object.
void SceneDesignMode::KeyUp(uint16_t key)
{
    const auto keep = shared_from_this();
    if (key != platform::ui::vk::kDelete)
        return;
    TwzVisualObject* selection = Selection();
    if (!selection)
        return;
    m_host.SetSelected(nullptr);
    selection->Free();
}

bool SceneDesignMode::HitTest(const TwzPoint& point)
{
    const auto keep = shared_from_this();
    // With no root, or during a move or corner drag, every point is claimed so the drag keeps
    // receiving the mouse.
    if (!m_host.GetRoot() || m_drag == DesignDrag::Move
        || (m_drag >= DesignDrag::LeftTop && m_drag <= DesignDrag::RightBottom))
        return true;
    if (m_host.ObjectAtScenePoint(point))
        return true;
    TwzVisualObject* selection = Selection();
    if (!selection)
        return false;
    // Beyond the objects themselves, the selected object's own rectangle also counts as a hit.
    const TwzRect r = selection->GetAbsoluteRect();
    return point.X >= r.Left && point.X <= r.Right && point.Y >= r.Top && point.Y <= r.Bottom;
}

// ---- line snapping ------------------------------------------------------------------------

void SceneDesignMode::CollectSnapObjects(bool snap)
{
    TwzVisualObject* selection = Selection();
    TwzObject* parent = selection ? selection->GetParent() : nullptr;
    // A root has no parent, so it never lines up with anything.
    if (!m_host.GetDesignSnapToLines() || !parent)
        return;
    // The snapshot keeps the walk valid while the moves below run handlers that may change the
    // children.
    for (TwzObject* sibling : rtl::LiveSnapshot(parent->Children())) {
        TwzVisualObject* s = sibling->AsVisual();
        if (!s || s == selection)
            continue;
        // The selection's box is re-read for each sibling, since snapping onto an earlier sibling
        // has moved it.
        const Box a = BoxOf(*selection);
        for (const Relation& relation : RelationsOf(BoxOf(*s), a)) {
            // Only the first relation within tolerance is used for each sibling; the break below
            // skips the rest.
            if (!(std::abs(relation.s - relation.a) < kSnapTolerance))
                continue;
            if (snap) {
                TwzPosition* position = selection->GetPosition();
                if (relation.vertical) {
                    // m_snappedPos moves by the same jump as the Position. For example, with a.x
                    // at 98 and the target at 100, the position becomes 100 and m_snappedPos.X
                    // gains 2, so the next step's delta starts from the snapped place.
                    m_snappedPos.Y += relation.target - a.y;
                    position->SetY(relation.target);
                } else {
                    m_snappedPos.X += relation.target - a.x;
                    position->SetX(relation.target);
                }
                // A selection the move's handlers freed lines up with nothing more.
                if (selection->IsFreed())
                    return;
            }
            const bool known = std::any_of(m_snapObjects.begin(), m_snapObjects.end(),
                [&](const rtl::Watch<TwzVisualObject>& o) { return o.Get() == s; });
            if (!known)
                m_snapObjects.emplace_back(s);
            break;
        }
    }
    InvalidateSnapLines();
}

TwzPoint SceneDesignMode::SnapToLines(TwzPoint p)
{
    TwzVisualObject* selection = Selection();
    if (!m_host.GetDesignSnapToLines() || !selection || !selection->GetParent())
        return p;
    // Collecting without snapping records the siblings met while resizing without moving the
    // selection.
    CollectSnapObjects(false);
    if (m_snapObjects.empty())
        return p;
    TwzVisualObject* parent = VisualParentOf(selection);
    // The point is compared in the parent's space, where the sibling boxes are measured. It is
    // mapped back to local coordinates at the end.
    TwzPoint q = selection->LocalToAbsolute(p);
    if (parent)
        q = parent->AbsoluteToLocal(q);
    for (const rtl::Watch<TwzVisualObject>& snapObject : m_snapObjects) {
        if (!snapObject)
            continue;
        const Box s = BoxOf(*snapObject);
        // Left/top and right/bottom edges are each tested, and a later sibling overrides an
        // earlier one. For example, q.X of 97 next to s.x of 100 becomes 100.
        if (std::abs(q.X - s.x) < kLineSnapTolerance)
            q.X = s.x;
        if (std::abs(q.Y - s.y) < kLineSnapTolerance)
            q.Y = s.y;
        if (std::abs(q.X - (s.x + s.w)) < kLineSnapTolerance)
            q.X = s.x + s.w;
        if (std::abs(q.Y - (s.y + s.h)) < kLineSnapTolerance)
            q.Y = s.y + s.h;
    }
    if (parent)
        q = parent->LocalToAbsolute(q);
    return selection->AbsoluteToLocal(q);
}

std::vector<TwzRect> SceneDesignMode::SnapLineAreas()
{
    std::vector<TwzRect> areas;
    TwzVisualObject* selection = Selection();
    TwzVisualObject* parent = VisualParentOf(selection);
    // Lines exist only while moving or resizing a selection that shows handles, has a visual
    // parent and has met siblings.
    if (!selection || selection->GetNoDesignHandles() || !parent || m_snapObjects.empty()
        || !(m_drag == DesignDrag::Move || IsResize(m_drag)))
        return areas;
    // Every line joins edges or centres of the two objects: their joint box holds them all.
    const Box a = BoxOf(*selection);
    for (const rtl::Watch<TwzVisualObject>& snapObject : m_snapObjects) {
        if (!snapObject)
            continue;
        const Box s = BoxOf(*snapObject);
        // The +1 on the right and bottom edges, and the inflate by 1 after mapping, cover the
        // width of the lines drawn on the far edges.
        const TwzRect joint { std::min(a.x, s.x), std::min(a.y, s.y), std::max(a.x + a.w, s.x + s.w) + 1,
            std::max(a.y + a.h, s.y + s.h) + 1 };
        TwzRect area = SceneBox(parent, joint);
        RectInflate(area, 1, 1);
        areas.push_back(area);
    }
    return areas;
}

void SceneDesignMode::InvalidateSnapLines()
{
    std::vector<TwzRect> queued;
    // The current areas are joined with those queued last time, so lines that have disappeared get
    // erased.
    std::vector<TwzRect> areas = SnapLineAreas();
    // Where lines were drawn before this step may be bare now.
    areas.insert(areas.end(), m_lineAreas.begin(), m_lineAreas.end());
    // These become the "before" areas for the next call.
    m_lineAreas = SnapLineAreas();
    for (const TwzRect& area : areas) {
        // Exactly equal rectangles are queued only once.
        if (std::find(queued.begin(), queued.end(), area) != queued.end())
            continue;
        queued.push_back(area);
        m_host.AddUpdateRect(area);
    }
}

// ---- the 2D scene control ------------------------------------------------------------------

CustomSceneDesignMode::CustomSceneDesignMode(TwzCustomScene& scene)
    : SceneDesignMode(scene)
    , m_scene(scene)
{ }

TwzVisualObject* CustomSceneDesignMode::NewRoot(rtl::TComponent* owner)
{
    // A scene control's first root is a background object.
    return new TwzBackground(owner);
}

platform::ui::Point CustomSceneDesignMode::MenuScreenPoint()
{
    const TwzPoint mouse = m_scene.GetMousePos();
    // The mouse position is cut to whole pixels before going to the screen, then stored as
    // integers.
    const TwzPoint screen = m_scene.LocalToScreen({ std::trunc(mouse.X), std::trunc(mouse.Y) });
    return { static_cast<int32_t>(screen.X), static_cast<int32_t>(screen.Y) };
}

platform::ui::SceneHost* CustomSceneDesignMode::MenuOwner()
{
    return m_scene.GetHost();
}

TwzPoint CustomSceneDesignMode::MenuPoint(platform::ui::Point screen)
{
    // For a scene the remembered menu position stays in screen pixels.
    return { static_cast<float>(screen.x), static_cast<float>(screen.y) };
}

std::optional<TwzPoint> CustomSceneDesignMode::InsertPosition(TwzVisualObject* selection)
{
    platform::ui::Form* form = m_scene.GetParentForm();
    // Without a parent form there is no place to insert.
    if (!form)
        return std::nullopt;
    const TwzPoint menu = GetMenuPos();
    const platform::ui::Point client
        = form->ScreenToClient({ static_cast<int32_t>(menu.X), static_cast<int32_t>(menu.Y) });
    const TwzPoint at { static_cast<float>(client.x), static_cast<float>(client.y) };
    // A new root goes at the form client point as it is. Insertion inside a selection needs the
    // point within 0..the scene's width and height, edges included, and is then mapped into the
    // selection's local coordinates.
    if (!selection)
        return at;
    if (at.X < 0 || at.Y < 0 || at.X > static_cast<float>(m_scene.GetWidth())
        || at.Y > static_cast<float>(m_scene.GetHeight()))
        return std::nullopt;
    return selection->AbsoluteToLocal(at);
}

std::string CustomSceneDesignMode::LoadFilter() const
{
    // The filter follows the "description|patterns" form, listing two extensions separated by a
    // semicolon.
    return "Plimora Files|*.plimora;*.wz";
}

platform::ui::Form* CustomSceneDesignMode::DialogOwner()
{
    // Dialogs are owned by the scene's parent form, which may be null.
    return m_scene.GetParentForm();
}

} // namespace design
