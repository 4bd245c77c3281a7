// The visual object's class, its published state, the states it inherits from its
// ancestors (opacity, enabled, visible) and its part in the object tree. Geometry, alignment,
// painting and input live in TwzVisualObjectGeometry.cpp, TwzVisualObjectAlign.cpp,
// TwzVisualObjectPaint.cpp and TwzVisualObjectInput.cpp.

#include "ui2d/TwzVisualObject.h"

#include "graphics/TwzBitmap.h"
#include "graphics/TwzBounds.h"
#include "graphics/TwzPosition.h"
#include "graphics/TwzTimer.h"
#include "platform/rtl/ClassInfo.h"
#include "platform/ui/PopupMenuComponent.h"
#include "ui2d/IwzScene.h"
#include "ui2d/Library2D.h"
#include "ui2d/SceneDesignerHook.h"

#include <algorithm>
#include <cmath>

namespace {

// Published properties with their kind and default. The defaults given here agree with the field
// initialisers in the header (Width and Height 50, Opacity 1, HitTest, Enabled, Visible and
// CanClipped true), so a change to one belongs in the other too. Position, RotateCenter, Margins,
// Padding and Scale are object-valued with no default, and the last four entries are read-only.
constexpr rtl::TPropInfo kVisualObjectProps[] = {
    RTL_PROP(TwzVisualObject, Align, Enum, vaNone),
    RTL_PROP(TwzVisualObject, Cursor, Integer, 0).WithTypeName("TCursor"),
    RTL_PROP(TwzVisualObject, DragMode, Enum, wzDragManual),
    RTL_PROP(TwzVisualObject, DragDisableHighlight, Boolean, false),
    RTL_PROP(TwzVisualObject, Enabled, Boolean, true),
    RTL_PROP(TwzVisualObject, Position, Class, rtl::kNoDefault),
    RTL_PROP(TwzVisualObject, RotateAngle, Float, 0.0),
    RTL_PROP(TwzVisualObject, RotateCenter, Class, rtl::kNoDefault),
    RTL_PROP(TwzVisualObject, Locked, Boolean, false),
    RTL_PROP(TwzVisualObject, Width, Float, 50.0),
    RTL_PROP(TwzVisualObject, Height, Float, 50.0),
    RTL_PROP(TwzVisualObject, Margins, Class, rtl::kNoDefault),
    RTL_PROP(TwzVisualObject, Padding, Class, rtl::kNoDefault),
    RTL_PROP(TwzVisualObject, Opacity, Float, 1.0),
    RTL_PROP(TwzVisualObject, ClipChildren, Boolean, false),
    RTL_PROP(TwzVisualObject, ClipParent, Boolean, false),
    RTL_PROP(TwzVisualObject, HitTest, Boolean, true),
    RTL_PROP(TwzVisualObject, Hint, WideString, u""),
    RTL_PROP(TwzVisualObject, ShowHint, Boolean, false),
    RTL_PROP(TwzVisualObject, CanClipped, Boolean, true),
    RTL_PROP(TwzVisualObject, PopupMenu, Component, rtl::kNoDefault),
    RTL_PROP(TwzVisualObject, Scale, Class, rtl::kNoDefault),
    RTL_PROP(TwzVisualObject, Visible, Boolean, true),
    RTL_PROP(TwzVisualObject, DesignHide, Boolean, false),
    RTL_PROP_RO(TwzVisualObject, IsMouseOver, Boolean),
    RTL_PROP_RO(TwzVisualObject, IsDragOver, Boolean),
    RTL_PROP_RO(TwzVisualObject, IsFocused, Boolean),
    RTL_PROP_RO(TwzVisualObject, IsVisible, Boolean),
};

// Published events; each entry names an event member declared in the header, and the property
// table and this table are both handed to the class registration below.
constexpr rtl::TEventInfo kVisualObjectEvents[] = {
    RTL_EVENT(TwzVisualObject, OnClick),
    RTL_EVENT(TwzVisualObject, OnDblClick),
    RTL_EVENT(TwzVisualObject, OnMouseDown),
    RTL_EVENT(TwzVisualObject, OnMouseMove),
    RTL_EVENT(TwzVisualObject, OnMouseUp),
    RTL_EVENT(TwzVisualObject, OnMouseWheel),
    RTL_EVENT(TwzVisualObject, OnMouseEnter),
    RTL_EVENT(TwzVisualObject, OnMouseLeave),
    RTL_EVENT(TwzVisualObject, OnKeyDown),
    RTL_EVENT(TwzVisualObject, OnKeyUp),
    RTL_EVENT(TwzVisualObject, OnDragEnter),
    RTL_EVENT(TwzVisualObject, OnDragOver),
    RTL_EVENT(TwzVisualObject, OnDragDrop),
    RTL_EVENT(TwzVisualObject, OnDragLeave),
    RTL_EVENT(TwzVisualObject, OnPaint),
};

/// Each visual child of `object`, in children order.
template <class F> void ForEachVisualChild(const TwzObject& object, F&& f)
{
    // Children whose AsVisual gives null are skipped, so only visual children are visited, in the
    // children list's order.
    for (TwzObject* child : object.Children()) {
        if (TwzVisualObject* visual = child->AsVisual())
            f(*visual);
    }
}

} // namespace

// Registers the class with the two tables above.
RTL_IMPLEMENT_CLASS(TwzVisualObject, .props = kVisualObjectProps, .events = kVisualObjectEvents)

TwzVisualObject::TwzVisualObject(rtl::TComponent* owner)
    : TwzObject(owner)
    , m_position(std::make_unique<TwzPosition>(TwzPoint { 0, 0 }))
    , m_scale(std::make_unique<TwzPosition>(TwzPoint { 1, 1 }))
    , m_rotateCenter(std::make_unique<TwzPosition>(TwzPoint { 0.5f, 0.5f }))
    , m_margins(std::make_unique<TwzBounds>())
    , m_padding(std::make_unique<TwzBounds>())
{
    MarkVisual();
    InstallBrushPainter();
    // Each owned sub-object reports its own edits. Position, scale and rotate centre rebuild the
    // local matrix, margins realign the children, and padding realigns the parent. The setters
    // below copy into these instances rather than replacing them, so the bindings made here stay
    // in place.
    m_position->OnChange.Bind<&TwzVisualObject::PositionChanged>(this);
    m_scale->OnChange.Bind<&TwzVisualObject::ScaleChanged>(this);
    m_rotateCenter->OnChange.Bind<&TwzVisualObject::RotateCenterChanged>(this);
    m_margins->OnChange.Bind<&TwzVisualObject::MarginsChanged>(this);
    m_padding->OnChange.Bind<&TwzVisualObject::PaddingChanged>(this);
}

TwzVisualObject::~TwzVisualObject() = default;

// Overrides the base so that tree walks such as ForEachVisualChild can reach this object's visual
// members without a dynamic cast.
TwzVisualObject* TwzVisualObject::AsVisual()
{
    return this;
}

// ---- published -----------------------------------------------------------------------------

void TwzVisualObject::SetAlign(TwzAlign value)
{
    // An unchanged value does nothing, so no realignment happens.
    if (value == m_align)
        return;
    m_align = value;
    // The parent lays out its children, so the parent realigns. While loading it is skipped: the
    // parent's Loaded realigns its children once all values are read.
    if (!IsLoading())
        RealignParent();
}

void TwzVisualObject::SetPosition(TwzPosition* value)
{
    // A null value is ignored; the owned instance is kept and takes the values of `value`, which
    // stays the caller's.
    if (value)
        m_position->Assign(*value);
}

void TwzVisualObject::SetRotateCenter(TwzPosition* value)
{
    if (value)
        m_rotateCenter->Assign(*value);
}

void TwzVisualObject::SetScale(TwzPosition* value)
{
    if (value)
        m_scale->Assign(*value);
}

void TwzVisualObject::SetMargins(TwzBounds* value)
{
    if (value)
        m_margins->Assign(*value);
}

void TwzVisualObject::SetPadding(TwzBounds* value)
{
    if (value)
        m_padding->Assign(*value);
}

void TwzVisualObject::PositionChanged(rtl::TObject*)
{
    UpdateLocalMatrix();
}

void TwzVisualObject::ScaleChanged(rtl::TObject*)
{
    UpdateLocalMatrix();
}

void TwzVisualObject::RotateCenterChanged(rtl::TObject*)
{
    UpdateLocalMatrix();
}

// Margins are space inside this object for its own aligned children, so the children realign.
void TwzVisualObject::MarginsChanged(rtl::TObject*)
{
    RealignChildren();
}

// Padding is space around this object when its parent aligns it, so the parent realigns.
void TwzVisualObject::PaddingChanged(rtl::TObject*)
{
    if (!IsLoading())
        RealignParent();
}

void TwzVisualObject::SetClipChildren(bool value)
{
    if (value == m_clipChildren)
        return;
    // The update rectangles of the object and its children depend on the clip: the area
    // painted so far and the area painted from now on both need repainting.
    InvalidateObject();
    m_clipChildren = value;
    // Marking between the two invalidations makes the first report the rectangle computed with the
    // old clip and the second the one with the new clip.
    MarkUpdateRectDirty();
    InvalidateObject();
}

void TwzVisualObject::SetDesignHide(bool value)
{
    if (value == m_designHide)
        return;
    m_designHide = value;
    // Outside design time the flag is only stored, with no repaint or selection change.
    if (!HostDesignTime())
        return;
    TwzVisualObject* parent = RealVisualParent();
    if (!parent)
        return;
    // The parent is invalidated, so the object's area is repainted whether it is now drawn or not.
    parent->InvalidateObject();
    // A selection that disappears hands the designer's selection to its parent.
    if (IwzScene* scene = GetScene(); value && SceneDesigner && scene && scene->GetSelected() == this)
        SceneDesigner->SelectObject(scene->GetOwner(), parent, {});
}

// Unlike SetDesignHide, this has no equality check, no repaint and no selection handover, and it
// reaches every visual descendant.
void TwzVisualObject::SetDesignHideRecursive(bool value)
{
    m_designHide = value;
    ForEachVisualChild(*this, [value](TwzVisualObject& child) { child.SetDesignHideRecursive(value); });
}

// ---- opacity ---------------------------------------------------------------------------------

void TwzVisualObject::SetOpacity(float value)
{
    // NaN is ignored. The check compares the unclamped value: SetOpacity(1.5) stores 1.0, and a
    // second SetOpacity(1.5) passes the check again because 1.5 differs from 1.0, so it repaints
    // again.
    if (value == m_opacity || std::isnan(value))
        return;
    m_opacity = std::clamp(value, 0.0f, 1.0f);
    // Every visual descendant multiplies by this value, so their caches are marked too.
    RecalcOpacity();
    InvalidateObject();
}

float TwzVisualObject::GetAbsoluteOpacity()
{
    if (!m_opacityDirty)
        return m_absoluteOpacity;
    m_opacityDirty = false;
    TwzVisualObject* parent = VisualParent();
    // The opacity compounds down the visual chain. For example, with the parent's absolute opacity
    // at 0.5 and the object's own at 0.8, the result is 0.4. If the object is disabled and is
    // neither the root nor a child of the root, the result is 0.32. Once the chain crosses a
    // non-visual parent, the object's own opacity stands alone.
    float result = parent ? parent->GetAbsoluteOpacity() * m_opacity : m_opacity;
    // A disabled object is dimmed; the host's root and its direct children stay as they are,
    // so a disabled window's own look is not washed out.
    if (IwzScene* scene = GetScene(); scene && !GetAbsoluteEnabled()) {
        const TwzObject* root = scene->GetRoot();
        const TwzObject* parentObject = m_paintParentActive ? m_paintParent : GetParent();
        if (this != root && parentObject != root)
            result *= 0.8f;
    }
    m_absoluteOpacity = result;
    return result;
}

void TwzVisualObject::RecalcOpacity()
{
    m_opacityDirty = true;
    ForEachVisualChild(*this, [](TwzVisualObject& child) { child.RecalcOpacity(); });
}

// ---- enabled state ---------------------------------------------------------------------------

void TwzVisualObject::SetEnabled(bool value)
{
    if (value == m_enabled)
        return;
    m_enabled = value;
    RecalcEnabled();
    // Opacity is marked too, because a disabled object is dimmed in GetAbsoluteOpacity.
    RecalcOpacity();
    InvalidateObject();
    // The focused object may be a descendant, which is now disabled through this object.
    if (!value)
        LetFocusGoWhenDisabled();
}

bool TwzVisualObject::GetAbsoluteEnabled()
{
    if (!m_enabledDirty)
        return m_absoluteEnabled;
    m_enabledDirty = false;
    TwzVisualObject* parent = VisualParent();
    // A disabled visual parent forces false whatever the object's own Enabled is; otherwise the
    // object's own flag decides. The chain stops at the first non-visual parent.
    m_absoluteEnabled = parent && !parent->GetAbsoluteEnabled() ? false : m_enabled;
    // Reading the state has a side effect: a focusable, focused object found disabled clears the
    // host's focus.
    if (!m_absoluteEnabled && m_canFocused && m_isFocused) {
        if (IwzScene* scene = GetScene())
            scene->SetFocused(nullptr);
    }
    return m_absoluteEnabled;
}

void TwzVisualObject::RecalcEnabled()
{
    m_enabledDirty = true;
    ForEachVisualChild(*this, [](TwzVisualObject& child) { child.RecalcEnabled(); });
}

void TwzVisualObject::LetFocusGoWhenDisabled()
{
    // Greyed out, the focused control would go on taking keys and changing what it shows
    // greyed: the focus leaves it at once, not at the next paint that reads the state.
    IwzScene* scene = GetScene();
    TwzObject* focused = scene ? scene->GetFocused() : nullptr;
    TwzVisualObject* visual = focused ? focused->AsVisual() : nullptr;
    // GetAbsoluteEnabled may already have cleared the focus itself. Re-reading the host's focused
    // object keeps the focus from being cleared a second time, and keeps a focus set in between
    // from being dropped.
    if (visual && !visual->GetAbsoluteEnabled() && scene->GetFocused() == focused)
        scene->SetFocused(nullptr);
}

// ---- visibility ------------------------------------------------------------------------------

void TwzVisualObject::SetVisible(bool value)
{
    if (value == m_visible)
        return;
    // Reported to the host directly: InvalidateObject skips hidden objects.
    IwzScene* scene = GetScene();
    // The old area is reported while the object is still visible, before the new value is stored.
    if (m_visible && scene)
        scene->AddUpdateRect(GetUpdateRect());
    m_visible = value;
    // The ancestors' effect images show this object, so they must be rendered again.
    MarkAncestorEffectsDirty();
    // Only an aligned object takes space from its siblings, so only then does the parent lay out
    // again.
    if (!IsLoading() && m_align != vaNone)
        RealignParent();
    if (m_visible) {
        // The host is asked again after the layout, and the new area is reported.
        if ((scene = GetScene()))
            scene->AddUpdateRect(GetUpdateRect());
        StartTriggerAnimation(this, "IsVisible");
    } else if (m_canFocused && m_isFocused) {
        if ((scene = GetScene()))
            scene->SetFocused(nullptr);
    }
}

bool TwzVisualObject::GetAbsoluteVisible() const
{
    // The walk follows real parents and steps through non-visual ones without stopping. Opacity
    // and enabled state stop at the first non-visual parent instead.
    for (const TwzObject* object = this; object; object = object->GetParent()) {
        if (object->IsVisual() && !static_cast<const TwzVisualObject*>(object)->m_visible)
            return false;
    }
    return true;
}

// ---- parents and hosts -----------------------------------------------------------------------

TwzVisualObject* TwzVisualObject::RealVisualParent() const
{
    TwzObject* parent = GetParent();
    return parent ? parent->AsVisual() : nullptr;
}

TwzVisualObject* TwzVisualObject::VisualParent() const
{
    return m_paintParentActive ? m_paintParent : RealVisualParent();
}

bool TwzVisualObject::HostDesignTime() const
{
    IwzScene* scene = GetScene();
    // This is false when the object has no host.
    return scene && scene->GetDesignTime();
}

void TwzVisualObject::MarkAncestorEffectsDirty()
{
    // The walk stops at the first parent that is not visual.
    for (TwzVisualObject* ancestor = RealVisualParent(); ancestor; ancestor = ancestor->RealVisualParent())
        ancestor->m_effectsDirty = true;
}

void TwzVisualObject::RealignParent()
{
    // Does nothing when the parent is not visual.
    if (TwzVisualObject* parent = RealVisualParent())
        parent->RealignChildren();
}

bool TwzVisualObject::IsScrollContent() const
{
    // Scroll box contents override this to return true.
    return false;
}

// ---- the object tree ---------------------------------------------------------------------------

void TwzVisualObject::ObjectAdded(TwzObject* child)
{
    TwzVisualObject* visualChild = child->AsVisual();
    // An effect child changes how this object is rendered, so the effect images are marked again.
    if (dynamic_cast<ui2d::IVisualEffect*>(child))
        m_effectsDirty = true;
    // While loading, Loaded realigns the children and nothing is repainted.
    if (!IsLoading()) {
        MarkUpdateRectDirty();
        // Existing effect images were rendered without the new child.
        if (HasEffects()) {
            m_effectsDirty = true;
            InvalidateObject();
        }
        // Only an aligned child takes part in the layout.
        if (visualChild && visualChild->m_align != vaNone)
            RealignChildren();
    }
    // The tab list is kept even while loading, so that Loaded can apply the loaded orders. A child
    // that is added twice is listed once, at the end.
    if (visualChild && std::find(m_tabList.begin(), m_tabList.end(), visualChild) == m_tabList.end())
        m_tabList.push_back(visualChild);
}

void TwzVisualObject::AttachedToParent()
{
    TwzObject* parent = GetParent();
    // Without a parent, or while the parent loads, nothing is done; loading catches up afterwards.
    if (!parent || parent->IsLoading())
        return;
    // Every cache inherited from the old place is stale, and the new place must be painted.
    RecalcOpacity();
    RecalcEnabled();
    RecalcAbsolute();
    MarkUpdateRectDirty();
    InvalidateObject();
    // The new parent may be disabled, which would leave a focused descendant greyed out.
    LetFocusGoWhenDisabled();
}

void TwzVisualObject::ObjectRemoving(TwzObject* child)
{
    TwzVisualObject* visualChild = child->AsVisual();
    if (!visualChild)
        return;
    std::erase(m_tabList, visualChild);
    // The area the child covered is repainted without it (it still has its host here).
    if (!IsDestroying() && !IsLoading())
        visualChild->InvalidateObject();
}

void TwzVisualObject::RemoveObject(TwzObject* child)
{
    // This must be read before the base removes the child, because afterwards GetParent no longer
    // returns this object. A child of another parent gives null, and then only the base runs.
    TwzVisualObject* visualChild = child && child->GetParent() == this ? child->AsVisual() : nullptr;
    if (dynamic_cast<ui2d::IVisualEffect*>(child))
        m_effectsDirty = true;
    Inherited::RemoveObject(child);
    if (!visualChild)
        return;
    // A child that is being destroyed needs no fresh caches.
    if (!visualChild->IsDestroying()) {
        // Detached: nothing inherited from this parent holds any more.
        visualChild->RecalcOpacity();
        visualChild->RecalcEnabled();
        visualChild->RecalcAbsolute();
        visualChild->MarkUpdateRectSubtree();
    }
    if (IsDestroying() || IsLoading())
        return;
    // This object's own update rectangle may shrink without the child.
    MarkUpdateRectDirty();
    // The space an aligned child took goes back to its siblings.
    if (visualChild->m_align != vaNone)
        RealignChildren();
}

void TwzVisualObject::DeleteChildren()
{
    // The children are freed without leaving one by one, so the tab list goes first.
    m_tabList.clear();
    // Effect children are among those freed.
    m_effectsDirty = true;
    Inherited::DeleteChildren();
}

void TwzVisualObject::BroughtToFront()
{
    // The object is now painted over its siblings.
    InvalidateObject();
}

void TwzVisualObject::ChildSentToBack(TwzObject* child)
{
    RealignChildren();
    // Painted first now: what lay over it shows again.
    if (TwzVisualObject* visualChild = child->AsVisual())
        visualChild->InvalidateObject();
}

bool TwzVisualObject::ReceivesParentTriggers() const
{
    // True only for a Locked object with HitTest off.
    return m_locked && !m_hitTest;
}

// ---- loading -----------------------------------------------------------------------------------

void TwzVisualObject::Loaded()
{
    // The base runs first, before the size, matrix and layout below.
    Inherited::Loaded();
    // Later size changes are measured from the loaded size, not from the initial 50.
    m_previousWidth = m_width;
    m_previousHeight = m_height;
    // The local matrix is built from the loaded position, scale, centre and angle.
    UpdateLocalMatrix();
    if (GetChildCount() > 0)
        RealignChildren();
    // The tab list takes the TabOrder numbers read with the children.
    if (!m_tabList.empty())
        ApplyLoadedTabOrder();
}
