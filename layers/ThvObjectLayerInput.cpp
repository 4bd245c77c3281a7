// The object layer's input: ray hits turned into layer points, the object under a layer point,
// press, move and release with capture and hover, the wheel with bubbling, keys, focus and
// the Tab walk, drops, and moving or resizing the layer with the mouse.
//
// Every handler of a 2D object may change the tree, the capture or the focus, or free the
// object or the layer. Whatever they free is torn down only when the event loop's call
// returns (the window layer holds the scene the layer sits in), so the routing runs on
// without checks; it re-reads the layer's state after each call.

#include "layers/ThvObjectLayer.h"

#include "platform/rtl/Numbers.h"
#include "scene3d/ThvCanvas.h"
#include "scene3d/ThvPosition.h"
#include "scenebase/PointerRouting.h"
#include "ui2d/TwzCustomScene.h"
#include "ui2d/TwzObject.h"
#include "ui2d/TwzVisualObject.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

TwzVisualObject* Visual(TwzObject* object)
{
    return object ? object->AsVisual() : nullptr;
}

// One current drop target for all object layers together.
rtl::Watch<TwzVisualObject> s_dropTarget;

// Escape and Enter reach the first root's Cancel and Default buttons before the focused
// object, as in a 2D scene. The keys a 2D scene's root also sees first (arrows, Home, End,
// + and -) stay the focused control's: a layer's panels are not dialogs, and a list or a
// slider in them moves with those keys.
constexpr uint16_t kDialogKeys[] = { platform::ui::vk::kEscape, platform::ui::vk::kReturn };

TwzDragObject ToDragObject(const ThvDragObject& data)
{
    TwzDragObject record;
    record.Source = data.Source;
    record.Files = data.Files;
    if (!data.Data.empty())
        record.Data = data.Data;
    return record;
}

} // namespace

// ---- layer points ------------------------------------------------------------------------

TwzPoint ThvCustomObjectLayer::HitToLayerPoint(const ThvVector& hit)
{
    const ThvPoint h = AbsoluteToLocal(hvVectorToPoint(hit));
    const float width = GetWidth();
    const auto pixelWidth = static_cast<float>(PixelWidth());
    const auto pixelHeight = static_cast<float>(PixelHeight());
    const float x = width != 0 ? (width / 2 + h.X) / width * pixelWidth : 0;
    if (GetProjection() == hvProjectionCamera) {
        const float depth = GetDepth();
        return { x, depth != 0 ? (depth / 2 - h.Z) / depth * pixelHeight : 0 };
    }
    const float height = GetHeight();
    return { x, height != 0 ? (height / 2 + h.Y) / height * pixelHeight : 0 };
}

bool ThvCustomObjectLayer::RayCastIntersect(const ThvVector& rayPos, const ThvVector& rayDir, ThvVector& hit)
{
    if (!Inherited::RayCastIntersect(rayPos, rayDir, hit))
        return false;
    if (IsCaptured()) {
        // A held mouse that has left the plate is taken where the ray meets the plate's
        // plane, so the layer points go on beyond its edges at the same scale.
        HitOnPlatePlane(*this, rayPos, rayDir, hit);
        return true;
    }
    if (m_designTime || !GetScene() || m_allowDrag)
        return true;
    // Only where a 2D object lies: elsewhere the click goes to what lies behind the layer.
    const TwzPoint p = HitToLayerPoint(hit);
    return ObjectAtLayerPoint(p.X, p.Y) != nullptr;
}

void HitOnPlatePlane(ThvVisualObject& layer, const ThvVector& rayPos, const ThvVector& rayDir, ThvVector& hit)
{
    const bool screen = layer.GetProjection() == hvProjectionScreen;
    const float position = screen ? rayPos.Z : rayPos.Y;
    const float direction = screen ? rayDir.Z : rayDir.Y;
    if (direction == 0 || !std::isfinite(position / direction))
        return;
    const float t = -position / direction;
    const ThvPoint local { rayPos.X + t * rayDir.X, rayPos.Y + t * rayDir.Y, rayPos.Z + t * rayDir.Z };
    hit = hvPointToVector(layer.LocalToAbsolute(local), 1);
}

ThvPoint ThvCustomObjectLayer::LayerPointToLocal(const TwzPoint& p) const
{
    const auto pixelWidth = static_cast<float>(PixelWidth());
    const auto pixelHeight = static_cast<float>(PixelHeight());
    const float width = GetWidth();
    const float x = pixelWidth != 0 ? p.X / pixelWidth * width - width / 2 : 0;
    if (GetProjection() == hvProjectionCamera) {
        const float depth = GetDepth();
        return { x, 0, pixelHeight != 0 ? depth / 2 - p.Y / pixelHeight * depth : 0 };
    }
    const float height = GetHeight();
    return { x, pixelHeight != 0 ? p.Y / pixelHeight * height - height / 2 : 0, 0 };
}

platform::ui::Rect ThvCustomObjectLayer::LayerRectToClient(const TwzRect& r)
{
    ThvScene* scene = GetScene();
    ThvCanvas* canvas = scene ? scene->GetCanvas() : nullptr;
    if (!canvas)
        return {};
    float left = 0, top = 0, right = 0, bottom = 0;
    const TwzPoint corners[]
        = { { r.Left, r.Top }, { r.Right, r.Top }, { r.Left, r.Bottom }, { r.Right, r.Bottom } };
    for (size_t i = 0; i < 4; ++i) {
        ThvPoint client;
        canvas->WorldToScreen(GetProjection(), LocalToAbsolute(LayerPointToLocal(corners[i])), client);
        left = i == 0 ? client.X : std::min(left, client.X);
        top = i == 0 ? client.Y : std::min(top, client.Y);
        right = i == 0 ? client.X : std::max(right, client.X);
        bottom = i == 0 ? client.Y : std::max(bottom, client.Y);
    }
    const auto whole = [](float value) {
        return static_cast<int32_t>(std::trunc(std::isnan(value) ? 0.0f : std::clamp(value, -1e9f, 1e9f)));
    };
    return { whole(left), whole(top), whole(right), whole(bottom) };
}

bool ThvCustomObjectLayer::ClientToLayerPoint(const ThvPoint& client, TwzPoint& layerPoint)
{
    ThvScene* scene = GetScene();
    ThvCanvas* canvas = scene ? scene->GetCanvas() : nullptr;
    if (!canvas)
        return false;
    ThvVector rayPos, rayDir;
    canvas->Pick(GetProjection(), client.X, client.Y, rayPos, rayDir);
    const ThvVector localPos = AbsoluteToLocalVector(rayPos);
    const ThvVector localDir = hvVectorNormalize(AbsoluteToLocalVector(rayDir));
    ThvVector hit;
    if (!RayCastIntersect(localPos, localDir, hit))
        return false;
    layerPoint = HitToLayerPoint(hit);
    return true;
}

// ---- mouse --------------------------------------------------------------------------------

void ThvCustomObjectLayer::LayerMouseDown(TMouseButton button, TShiftState shift, float x, float y)
{
    Inherited::LayerMouseDown(button, shift, x, y);
    // NOTE: the layer takes the 3D scene's focus through the object pressed (TakesFocusOnPress).
    RoutePress(button, shift, x, y);
}

void ThvCustomObjectLayer::PressedNothing()
{
    if (m_allowDrag)
        BeginWindowDrag();
}

void ThvCustomObjectLayer::LayerMouseMove(TShiftState shift, float x, float y)
{
    Inherited::LayerMouseMove(shift, x, y);
    if (m_windowDragging) {
        // The pointer keeps its place on the moving layer.
        const ThvVector local { x - m_downPos.X, y - m_downPos.Y, 0, 0 };
        ThvVector moved = LocalToAbsoluteVector(local);
        if (auto* parent = dynamic_cast<ThvVisualObject*>(GetParent()))
            moved = parent->AbsoluteToLocalVector(moved);
        ThvPosition* position = GetPosition();
        position->SetX(position->GetX() + moved.X);
        position->SetY(position->GetY() + moved.Y);
        return;
    }
    if (m_windowResizing) {
        m_resizeSize.X += x - m_snappedPos.X;
        m_resizeSize.Y += y - m_snappedPos.Y;
        SetWidth(static_cast<float>(rtl::Round(m_resizeSize.X)));
        SetHeight(static_cast<float>(rtl::Round(m_resizeSize.Y)));
        ThvPosition* position = GetPosition();
        if (position->GetX() - GetWidth() / 2 != m_resizeEdge.X)
            position->SetX(m_resizeEdge.X + GetWidth() / 2);
        if (position->GetY() - GetHeight() / 2 != m_resizeEdge.Y)
            position->SetY(m_resizeEdge.Y + GetHeight() / 2);
        m_snappedPos = { x, y };
        return;
    }
    const auto moved = RouteMove(shift, x, y);
    if (moved && moved->route == scenebase::routing::MoveRoute::Captured)
        return;
    SetCursor(moved && moved->object ? moved->object->GetCursor() : m_savedCursor);
}

void ThvCustomObjectLayer::LayerMouseUp(TMouseButton button, TShiftState shift, float x, float y)
{
    Inherited::LayerMouseUp(button, shift, x, y);
    const bool windowMode = m_windowDragging || m_windowResizing;
    m_windowDragging = false;
    m_windowResizing = false;
    if (windowMode && !GetCaptured() && IsCaptured())
        ReleaseCapture();
    RouteRelease(button, shift, x, y);
}

void ThvCustomObjectLayer::MouseWheel(TShiftState shift, int32_t wheelDelta, bool& handled)
{
    Inherited::MouseWheel(shift, wheelDelta, handled);
    RouteWheel(shift, wheelDelta, handled);
}

void ThvCustomObjectLayer::MouseLeave()
{
    Inherited::MouseLeave();
    LeaveHovered();
}

// ---- hints --------------------------------------------------------------------------------

bool ThvCustomObjectLayer::HintShow(ThvHintInfo& info)
{
    const bool inherited = Inherited::HintShow(info);
    TwzPoint p;
    if (!ClientToLayerPoint(
            { static_cast<float>(info.CursorPos.x), static_cast<float>(info.CursorPos.y), 0 }, p))
        return inherited;
    TwzVisualObject* object = ObjectAtLayerPoint(p.X, p.Y);
    if (!object || !object->GetShowHint())
        return inherited;
    // The hint stays up while the pointer is over the object as the scene shows it.
    info.HintStr = object->GetHint();
    info.CursorRect = LayerRectToClient(object->GetAbsoluteRect());
    return true;
}

// ---- keys and focus -----------------------------------------------------------------------

void ThvCustomObjectLayer::KeyDown(uint16_t& key, char16_t& keyChar, TShiftState shift)
{
    if (RouteDialogKey(key, shift, kDialogKeys))
        return;
    RouteKeyDown(key, keyChar, shift);
}

void ThvCustomObjectLayer::KeyUp(uint16_t& key, char16_t& keyChar, TShiftState shift)
{
    RouteKeyUp(key, keyChar, shift);
}

namespace {

// A greyed control (or one in a greyed panel) is passed over as a hidden one is: it would take
// keys and change what it shows greyed.
bool FocusableWithAncestors(TwzVisualObject* object)
{
    return object && object->GetCanFocused() && object->GetAbsoluteVisible() && object->GetAbsoluteEnabled();
}

} // namespace

bool ThvCustomObjectLayer::TakesFocusOnPress() const
{
    return false;
}

void ThvCustomObjectLayer::EnterFocus()
{
    Inherited::EnterFocus();
    if (GetFocused())
        return;
    TwzVisualObject* root = Visual(GetRoot());
    if (!root)
        return;
    std::vector<TwzVisualObject*> list;
    root->GetTabOrderList(list, true);
    for (TwzVisualObject* entry : list) {
        if (FocusableWithAncestors(entry)) {
            entry->FocusObject();
            return;
        }
    }
}

void ThvCustomObjectLayer::KillFocus()
{
    Inherited::KillFocus();
    SetFocused(nullptr);
}

void ThvCustomObjectLayer::AddVisibleToList(std::vector<rtl::TObject*>& list)
{
    // The layer stands first, so the 3D scene finds it; its 2D objects follow in tab order.
    if (!GetVisible())
        return;
    list.push_back(this);
    if (!GetCanFocused())
        return;
    TwzVisualObject* root = Visual(GetRoot());
    if (!root)
        return;
    std::vector<TwzVisualObject*> objects;
    root->GetTabOrderList(objects, true);
    list.insert(list.end(), objects.begin(), objects.end());
}

bool ThvCustomObjectLayer::FocusEntry(rtl::TObject* entry)
{
    auto* object = dynamic_cast<TwzVisualObject*>(entry);
    if (!GetCanFocused() || !object || object->GetScene() != this || !FocusableWithAncestors(object))
        return false;
    object->FocusObject();
    return GetFocused() == object;
}

// ---- drag and drop ------------------------------------------------------------------------

void ThvCustomObjectLayer::DragOver(const ThvDragObject& data, const ThvPoint& point, bool& accept)
{
    Inherited::DragOver(data, point, accept);
    if (accept)
        return;
    TwzPoint p;
    if (!ClientToLayerPoint(LocalToAbsolute(point), p))
        p = { -1e6f, -1e6f };
    DropTargetDragOver(data, p, accept);
}

void ThvCustomObjectLayer::DropTargetDragOver(const ThvDragObject& data, const TwzPoint& p, bool& accept)
{
    const TwzDragObject record = ToDragObject(data);
    TwzVisualObject* root = Visual(GetRoot());
    TwzVisualObject* target = root ? root->FindDropTarget(p, record) : nullptr;
    if (target != s_dropTarget.Get()) {
        if (TwzVisualObject* old = s_dropTarget) {
            s_dropTarget = nullptr;
            old->DragLeave();
        }
        s_dropTarget = target;
        if (target)
            target->DragEnter(record, target->AbsoluteToLocal(p));
    }
    accept = target;
}

void ThvCustomObjectLayer::DragDrop(const ThvDragObject& data, const ThvPoint& point)
{
    Inherited::DragDrop(data, point);
    TwzPoint p { -1e6f, -1e6f };
    ClientToLayerPoint(LocalToAbsolute(point), p);
    TwzVisualObject* target = s_dropTarget;
    s_dropTarget = nullptr;
    if (!target)
        return;
    const TwzDragObject record = ToDragObject(data);
    target->DragLeave();
    target->DragDrop(record, target->AbsoluteToLocal(p));
}

// ---- moving and resizing the layer --------------------------------------------------------

void ThvCustomObjectLayer::BeginWindowDrag()
{
    if (ThvScene* scene = GetScene(); scene && GetLayerAlign() == hvLayerContents && scene->GetAllowDrag())
        scene->BeginWindowDrag();
    m_windowDragging = true;
    m_downPos = m_snappedPos;
    Capture();
}

void ThvCustomObjectLayer::BeginWindowResize()
{
    if (ThvScene* scene = GetScene()) {
        switch (GetLayerAlign()) {
        case hvLayerRight:
        case hvLayerBottom:
        case hvLayerMostBottom:
        case hvLayerMostRight:
        case hvLayerContents:
            scene->BeginWindowResize();
            break;
        default:
            break;
        }
    }
    m_windowResizing = true;
    m_downPos = m_snappedPos;
    const ThvPosition* position = GetPosition();
    m_resizeEdge = { static_cast<float>(rtl::Round(position->GetX() - GetWidth() / 2)),
        static_cast<float>(rtl::Round(position->GetY() - GetHeight() / 2)) };
    m_resizeSize = { GetWidth(), GetProjection() == hvProjectionScreen ? GetHeight() : GetDepth() };
    Capture();
}
