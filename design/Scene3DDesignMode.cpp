// The design mode of the 3D scene control: navigation of the design camera, selection with
// its box and handles, moving, sizing and turning the selection with the mouse, the design
// menu with its commands, and copying and pasting objects as object text through the
// clipboard.

#include "design/Scene3DDesignMode.h"

#include "scene3d/Library3D.h"
#include "scene3d/ThvCamera.h"
#include "scene3d/ThvCanvas.h"
#include "scene3d/ThvDummy.h"
#include "scene3d/ThvFont.h"
#include "scene3d/ThvGrid.h"
#include "scene3d/ThvMaterial.h"
#include "scene3d/ThvPosition.h"
#include "scene3d/ThvScene.h"
#include "scene3d/ThvVisualObject.h"

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Properties.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Text.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/PopupMenu.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using platform::ui::MouseButton;
using platform::ui::ShiftFlag;
using platform::ui::ShiftState;

namespace design {

namespace {

// Overlay colours, as drawn by RenderOverlays.
constexpr uint32_t kFrameColor = 0xFF5B91DE;
constexpr uint32_t kSizeHandleFill = 0xAA000000;
constexpr uint32_t kTurnHandleColor = 0xFF5BDE91;
constexpr uint32_t kDraggedColor = 0xFFFF5010;
constexpr uint32_t kHelpColor = 0x8091DE5B;
constexpr float kHelpFontSize = 9;
// Alt-dragging 10 pixels across turns the camera rig by 3 degrees.
constexpr float kTurnDegreesPerPixel = 0.3f;

// Drawn at the top left of every frame, 10 units apart.
constexpr const char16_t* kHelpLines[] = {
    u"Alt+mouse - rotate scene | Shift+mouse - move scene",
    u"Mouse - move object in (XoY) | Ctrl + Mouse - move object in (XoZ)",
    u"Shift+mouse - move layer object in (XoY) | Hold Shift to use HV Menu in ObjectLayers",
};

// Stripped from menu captions and put back to form the class name, so a registry class named
// "ThvCube" shows as "Cube".
const char* const kClassPrefix = "Thv";
// The filter of the load dialog of LoadFromFileCommand.
const char* const kDesignFileFilter = "Helvane Files|*.helvane";

// The handles of a selection, in its local space.
struct Handle {
    // The drag that a press on this handle starts; RenderOverlays also compares it with m_drag to
    // colour the dragged handle.
    Drag3D drag;
    // A point (W is 1) in the selection's local space.
    ThvVector centre;
    // The half extents handed to FillCube and DrawCube; W is 0.
    ThvVector box;
    bool filled; // size handles are filled boxes, turn handles outlines
};

struct Handles {
    // Decides the canvas state RenderOverlays draws the handles in.
    ThvProjection projection = hvProjectionCamera;
    // The base extent of every handle; MouseDown picks a handle within twice this distance of its
    // centre.
    float size = 0;
    std::vector<Handle> list;
};

// True only for objects that implement IDesignMouseInput and have it switched on; these get design
// mouse events forwarded instead of being dragged.
bool TakesDesignMouse(const ThvVisualObject* object)
{
    const auto* target = dynamic_cast<const scene3d::IDesignMouseInput*>(object);
    return target && target->GetDesignMouseInput();
}

ThvVisualObject* VisualParentOf(const ThvVisualObject* object)
{
    ThvObject* parent = object->GetParent();
    return parent ? parent->AsVisual() : nullptr;
}

// The size and places of the handles; none without a camera on the canvas, whose distance
// scales them so that they keep their size on the screen.
Handles HandlesOf(ThvVisualObject& selection, ThvCanvas& canvas)
{
    Handles handles;
    ThvCamera* camera = canvas.GetCamera();
    if (!camera)
        return handles;
    handles.projection = selection.GetProjection();
    float offset = 0;
    // Screen-projected objects get fixed handles: size 3 and turn handles 10 units outside the
    // box.
    if (handles.projection == hvProjectionScreen) {
        offset = 10;
        handles.size = 3;
    } else {
        const ThvMatrix projection = canvas.GetProjectionMatrix();
        // The handle size grows with distance over the projection's focal product. Example:
        // distance 10 and focal product 2 give scale 5 and size 0.0252 × 5 = 0.126. A zero focal
        // product gives size 0.
        const float focal = projection[0][0] * projection[1][1];
        const float distance = hvVectorLength(
            hvVectorSubtract(selection.GetAbsolutePosition(), camera->GetAbsolutePosition()));
        const float scale = focal != 0 ? distance / focal : 0;
        offset = 1.8f;
        handles.size = 0.14f * 0.18f * scale;
    }
    const float w = selection.GetWidth();
    const float h = selection.GetHeight();
    const float d = selection.GetDepth();
    const float s = handles.size;
    // Size handles are flat boxes three times as wide as they are thick. The width/depth one sits
    // at the right-bottom-front corner; the width/height one sits at the left-top-front corner.
    if (selection.GetDesignResizable()) {
        handles.list.push_back(
            { Drag3D::SizeWidthDepth, { w / 2, -h / 2, d / 2, 1 }, { 3 * s, s, 3 * s, 0 }, true });
        handles.list.push_back(
            { Drag3D::SizeWidthHeight, { -w / 2, h / 2, d / 2, 1 }, { 3 * s, 3 * s, s, 0 }, true });
    }
    if (selection.GetDesignRotatable()) {
        handles.list.push_back({ Drag3D::TurnZ, { 0, -(h / 2 + offset), 0, 1 }, { s, s, s, 0 }, false });
        // X and Y turn handles exist only under camera projection, so a screen object has at most
        // three handles.
        if (handles.projection == hvProjectionCamera) {
            handles.list.push_back({ Drag3D::TurnY, { w / 2 + offset, 0, 0, 1 }, { s, s, s, 0 }, false });
            handles.list.push_back({ Drag3D::TurnX, { 0, 0, d / 2 + offset, 1 }, { s, s, s, 0 }, false });
        }
    }
    return handles;
}

// The pick ray through a control pixel in world coordinates.
bool WorldRay(
    ThvCanvas* canvas, ThvProjection projection, const ThvPoint& pixel, ThvVector& pos, ThvVector& dir)
{
    if (!canvas)
        return false;
    canvas->Pick(projection, pixel.X, pixel.Y, pos, dir);
    // W 1 makes the origin move with matrix translation; W 0 keeps the direction free of it.
    pos.W = 1;
    dir.W = 0;
    return true;
}

// The ray through a control pixel in the object's local coordinates, with a unit direction.
bool LocalRay(
    ThvCanvas* canvas, ThvVisualObject& object, const ThvPoint& pixel, ThvVector& pos, ThvVector& dir)
{
    ThvVector worldPos;
    ThvVector worldDir;
    // A null canvas gives no ray, so every caller skips its step.
    if (!WorldRay(canvas, object.GetProjection(), pixel, worldPos, worldDir))
        return false;
    pos = object.AbsoluteToLocalVector(worldPos);
    ThvVector local = object.AbsoluteToLocalVector(worldDir);
    local.W = 0;
    // A direction that collapses to zero in local space cannot be normalized, so no ray is given.
    if (hvVectorLength(local) == 0)
        return false;
    dir = hvVectorNormalize(local);
    dir.W = 0;
    return true;
}

// Where the rays through two pixels meet a world plane; false when either misses it.
bool PlaneDelta(ThvCanvas* canvas, ThvProjection projection, const ThvPoint& from, const ThvPoint& to,
    const ThvVector& planePoint, const ThvVector& normal, ThvVector& delta)
{
    ThvVector pos0, dir0, pos1, dir1, hit0, hit1;
    if (!WorldRay(canvas, projection, from, pos0, dir0) || !WorldRay(canvas, projection, to, pos1, dir1))
        return false;
    if (!hvRayPlaneIntersect(pos0, dir0, planePoint, normal, hit0)
        || !hvRayPlaneIntersect(pos1, dir1, planePoint, normal, hit1))
        return false;
    // The world movement along the plane between the two pointer positions. W 0 keeps it a
    // direction for ToParentSpace.
    delta = hvVectorSubtract(hit1, hit0);
    delta.W = 0;
    return true;
}

// A world direction in the space of the object's visual parent (the space of its Position).
ThvVector ToParentSpace(ThvVisualObject& object, const ThvVector& worldDirection)
{
    ThvVector direction = worldDirection;
    direction.W = 0;
    // A Position is relative to the visual parent, so the world delta is turned into that space.
    // An object without a visual parent keeps the world direction.
    if (ThvVisualObject* parent = VisualParentOf(&object))
        direction = parent->AbsoluteToLocalVector(direction);
    direction.W = 0;
    return direction;
}

void SetOverlayMaterial(ThvCanvas& canvas, uint32_t color)
{
    ThvMaterial* material = canvas.GetMaterial();
    if (!material)
        return;
    // Texture and lighting are cleared so the overlay is drawn flat in exactly `color`. A canvas
    // without a material is left as it is.
    material->SetBitmap({});
    material->SetTexture(nullptr);
    material->SetLighting(false);
    material->SetDiffuseColor(color);
}

// The text rule of inserted and pasted objects: a text object shows the name of its class
// from the fourth character on ("Text3D" for ThvText3D).
void ApplyTextRule(ThvObject& object)
{
    auto* visual = object.AsVisual();
    if (!visual)
        return;
    const std::string className(object.ClassName());
    // Classes without "Text" in their name are left untouched.
    if (className.find("Text") == std::string::npos || className.size() < 3)
        return;
    (void)rtl::SetPropValue(*visual, "Text", rtl::TValue(className.substr(3)));
}

} // namespace

// Holds the scene by reference, so the mode must not outlive it.
Scene3DDesignMode::Scene3DDesignMode(ThvScene& scene)
    : m_scene(scene)
{ }

Scene3DDesignMode::~Scene3DDesignMode() = default;

// ---- design mouse and keys ----------------------------------------------------------------

void Scene3DDesignMode::MouseDown(MouseButton button, ShiftState shift)
{
    // Keeps this mode alive until the method returns, even if a call below drops the scene's
    // reference to it.
    const auto keep = shared_from_this();
    ThvVisualObject* root = m_scene.GetRoot();
    // The first press on a scene without a root only creates one, owned by the scene's owner.
    if (!root) {
        // A designed scene always has a root to select and to insert into.
        auto* object = new ThvVisualObject(m_scene.GetOwner());
        m_scene.AddObject(object);
        return;
    }

    ThvVisualObject* selected = m_scene.GetSelected();
    // Handles are tested before the object under the pointer, so a handle that overlaps another
    // object still wins. The root gets no handles.
    if (ThvCanvas* canvas = m_scene.GetCanvas(); selected && selected != root && canvas) {
        const Handles handles = HandlesOf(*selected, *canvas);
        ThvVector pos, dir;
        if (!handles.list.empty() && LocalRay(canvas, *selected, m_scene.GetLastPos(), pos, dir)) {
            for (const Handle& handle : handles.list) {
                // The ray is in the selection's local space with a unit direction, matching the
                // handle centres. Example: size 0.126 gives a pick radius of 0.252.
                if (hvRaySphereTest(pos, dir, handle.centre, 2 * handles.size)) {
                    m_drag = handle.drag;
                    if (platform::ui::SceneHost* host = m_scene.GetHost())
                        host->SetCapture(true);
                    // Repaints so the grabbed handle shows in the dragged colour.
                    m_scene.AddUpdateRect({});
                    return;
                }
            }
        }
    }

    const ThvPoint mousePos = m_scene.GetMousePos();
    ThvVisualObject* hit = m_scene.ObjectAtPoint(mousePos.X, mousePos.Y);
    // A double click acts on the object only when it is already selected.
    if (shift.Has(ShiftFlag::Double) && hit && hit == m_scene.GetSelected()) {
        hit->DesignClick();
        // Before the press is routed on: a scene freed meanwhile routes it no further, and an
        // object freed meanwhile takes no part in it.
        if (m_scene.IsFreed())
            return;
        if (hit->IsFreed())
            hit = nullptr;
    }
    selected = m_scene.GetSelected();
    // Shift is kept for moving the scene, so a Shift press on a design-mouse object falls through
    // to the steps below.
    if (hit && hit == selected && TakesDesignMouse(selected) && !shift.Has(ShiftFlag::Shift)) {
        float x = 0, y = 0;
        ThvVector rayPos {}, rayDir {};
        m_scene.ConvertPointer(selected, x, y, rayPos, rayDir);
        selected->MouseDown(button, shift, x, y, rayPos, rayDir);
        return;
    }
    // Only after the design-mouse route, so such an object also takes right presses.
    if (button == MouseButton::Right) {
        PopupDesignMenu();
        return;
    }
    // A Ctrl press on an unselected object changes nothing.
    if (shift.Has(ShiftFlag::Ctrl) && hit && hit != selected)
        return;
    // A press on the selected non-root object starts a move; the root is never dragged.
    if (hit && hit == selected && selected != m_scene.GetRoot()) {
        m_drag = Drag3D::Move;
        if (platform::ui::SceneHost* host = m_scene.GetHost())
            host->SetCapture(true);
        return;
    }
    // A press on empty space selects the root. Pressing the current selection again is not
    // re-announced.
    ThvVisualObject* target = hit ? hit : m_scene.GetRoot();
    if (target && target != selected) {
        m_scene.SetSelected(target);
        target->DesignSelect();
        m_scene.AddUpdateRect({});
    }
}

void Scene3DDesignMode::MouseMove(ShiftState shift)
{
    const auto keep = shared_from_this();
    ThvVisualObject* selected = m_scene.GetSelected();
    ThvCanvas* canvas = m_scene.GetCanvas();
    const ThvPoint lastPos = m_scene.GetLastPos();
    const ThvPoint snappedPos = m_scene.GetSnappedPos();
    // With the left button held, camera navigation comes before any object drag.
    if (shift.Has(ShiftFlag::Left)) {
        const float dx = snappedPos.X - lastPos.X;
        const float dy = snappedPos.Y - lastPos.Y;
        ThvDummy* cameraZ = m_scene.GetDesignCameraZ();
        if (shift.Has(ShiftFlag::Alt)) {
            if (cameraZ)
                cameraZ->GetRotateAngle()->SetZ(
                    cameraZ->GetRotateAngle()->GetZ() + kTurnDegreesPerPixel * dx);
            if (ThvDummy* cameraX = m_scene.GetDesignCameraX())
                cameraX->GetRotateAngle()->SetX(
                    cameraX->GetRotateAngle()->GetX() + kTurnDegreesPerPixel * dy);
            m_scene.AddUpdateRect({});
            return;
        }
        // Shift pans only when nothing but the root is selected. With another selection, the move
        // falls through to the drag below.
        if (shift.Has(ShiftFlag::Shift) && (!selected || selected == m_scene.GetRoot()) && cameraZ) {
            // The scene follows the pointer over the plane of the camera rig's pivot.
            const ThvVector normal
                = shift.Has(ShiftFlag::Ctrl) ? cameraZ->GetAbsoluteDirection() : cameraZ->GetAbsoluteUp();
            ThvVector delta;
            if (PlaneDelta(canvas, hvProjectionCamera, lastPos, snappedPos, cameraZ->GetAbsolutePosition(),
                    normal, delta)) {
                const ThvVector move = ToParentSpace(*cameraZ, delta);
                ThvPosition* position = cameraZ->GetPosition();
                position->SetPoint(
                    { position->GetX() - move.X, position->GetY() - move.Y, position->GetZ() - move.Z });
                m_scene.AddUpdateRect({});
            }
            return;
        }
    }

    // Without a drag, only a design-mouse selection sees the move. Its deltas are the snapped
    // position minus the last one.
    if (!selected || m_drag == Drag3D::None) {
        if (selected && TakesDesignMouse(selected)) {
            float x = 0, y = 0;
            ThvVector rayPos {}, rayDir {};
            m_scene.ConvertPointer(selected, x, y, rayPos, rayDir);
            selected->MouseMove(
                shift, x, y, snappedPos.X - lastPos.X, snappedPos.Y - lastPos.Y, rayPos, rayDir);
        }
        return;
    }

    const ThvProjection projection = selected->GetProjection();
    switch (m_drag) {
    case Drag3D::Move: {
        const ThvVector normal
            = shift.Has(ShiftFlag::Ctrl) ? ThvVector { 0, 1, 0, 0 } : ThvVector { 0, 0, 1, 0 };
        ThvVector delta;
        if (!PlaneDelta(
                canvas, projection, lastPos, snappedPos, selected->GetAbsolutePosition(), normal, delta))
            break;
        const ThvVector move = ToParentSpace(*selected, delta);
        const ThvPoint old = selected->GetPosition()->GetPoint();
        ThvPoint moved { old.X + move.X, old.Y + move.Y, old.Z + move.Z };
        // Screen-projected objects snap to whole units. Example: 10.6 becomes 11.
        if (projection == hvProjectionScreen) {
            moved.X = std::nearbyint(moved.X);
            moved.Y = std::nearbyint(moved.Y);
            moved.Z = std::nearbyint(moved.Z);
        }
        selected->GetPosition()->SetPoint(moved);
        break;
    }
    case Drag3D::SizeWidthDepth:
    case Drag3D::SizeWidthHeight: {
        // In the selection's own frame, on the plane through the handle across the two sizes.
        const bool depth = m_drag == Drag3D::SizeWidthDepth;
        const ThvVector localNormal = depth ? ThvVector { 0, 1, 0, 0 } : ThvVector { 0, 0, 1, 0 };
        const float w = selected->GetWidth();
        const float h = selected->GetHeight();
        const float d = selected->GetDepth();
        const ThvVector handle
            = depth ? ThvVector { w / 2, -h / 2, d / 2, 1 } : ThvVector { -w / 2, h / 2, d / 2, 1 };
        ThvVector pos0, dir0, pos1, dir1, hit0, hit1;
        if (!LocalRay(canvas, *selected, lastPos, pos0, dir0)
            || !LocalRay(canvas, *selected, snappedPos, pos1, dir1)
            || !hvRayPlaneIntersect(pos0, dir0, handle, localNormal, hit0)
            || !hvRayPlaneIntersect(pos1, dir1, handle, localNormal, hit1))
            break;
        // Dragging a handle outwards makes the object larger.
        const float growX = (hit1.X - hit0.X) * (handle.X < 0 ? -1.0f : 1.0f);
        selected->SetWidth(w + growX);
        if (depth)
            selected->SetDepth(d + (hit1.Z - hit0.Z));
        else
            selected->SetHeight(h + (hit1.Y - hit0.Y));
        break;
    }
    case Drag3D::TurnX:
    case Drag3D::TurnY:
    case Drag3D::TurnZ: {
        // The angle about the parent's axis between the handle's rest direction and the
        // point under the pointer, on the plane through the object across that axis.
        ThvMatrix parent = hvIdentityMatrix;
        if (ThvVisualObject* visualParent = VisualParentOf(selected))
            parent = visualParent->GetAbsoluteMatrix();
        // The turn axis is the parent's matching matrix row, taken as the plane normal. A
        // degenerate row skips the step.
        const int axis = m_drag == Drag3D::TurnX ? 0 : m_drag == Drag3D::TurnY ? 1 : 2;
        ThvVector normal { parent[axis][0], parent[axis][1], parent[axis][2], 0 };
        if (hvVectorLength(normal) == 0)
            break;
        normal = hvVectorNormalize(normal);
        ThvVector pos, dir, hit;
        if (!WorldRay(canvas, projection, snappedPos, pos, dir)
            || !hvRayPlaneIntersect(pos, dir, selected->GetAbsolutePosition(), normal, hit))
            break;
        const ThvVector local
            = ToParentSpace(*selected, hvVectorSubtract(hit, selected->GetAbsolutePosition()));
        ThvPosition* angles = selected->GetRotateAngle();
        // The angle is set absolutely from the pointer's place, not added to the last angle. X: a
        // hit straight along +Z, the handle's rest place, gives 0.
        if (axis == 0)
            angles->SetX(hvRadToDeg(std::atan2(-local.Y, local.Z)));
        else if (axis == 1)
            angles->SetY(hvRadToDeg(std::atan2(-local.Z, local.X)));
        else
            angles->SetZ(hvRadToDeg(std::atan2(local.Y, local.X)) + 90);
        break;
    }
    default:
        break;
    }
    // Repaints after every drag step, even one whose ray missed the plane.
    m_scene.AddUpdateRect({});
}

void Scene3DDesignMode::MouseUp(MouseButton button, ShiftState shift)
{
    const auto keep = shared_from_this();
    ThvVisualObject* selected = m_scene.GetSelected();
    // Ends any drag. The capture stays only while the scene still routes the mouse to a captured
    // object.
    if (m_drag != Drag3D::None) {
        m_drag = Drag3D::None;
        if (platform::ui::SceneHost* host = m_scene.GetHost())
            host->SetCapture(m_scene.GetCaptured() != nullptr);
        if (selected) {
            // Realigns the parent so its layout takes up the new position or size.
            if (ThvVisualObject* parent = VisualParentOf(selected))
                parent->Realign();
            // A scene freed meanwhile routes the release no further.
            if (m_scene.IsFreed())
                return;
        }
        m_scene.AddUpdateRect({});
    }
    selected = m_scene.GetSelected();
    // A design-mouse selection gets the release whether or not a drag just ended.
    if (selected && TakesDesignMouse(selected)) {
        float x = 0, y = 0;
        ThvVector rayPos {}, rayDir {};
        m_scene.ConvertPointer(selected, x, y, rayPos, rayDir);
        selected->MouseUp(button, shift, x, y, rayPos, rayDir);
    }
}

void Scene3DDesignMode::MouseWheel(int32_t wheelDelta)
{
    ThvCamera* camera = m_scene.GetDesignCamera();
    if (!camera)
        return;
    ThvPosition* position = camera->GetPosition();
    // One wheel notch of 120 moves the design camera 1 unit along its Y; -240 moves it back 2.
    position->SetY(position->GetY() + static_cast<float>(wheelDelta) / 120);
    m_scene.AddUpdateRect({});
}

void Scene3DDesignMode::KeyUp(uint16_t key)
{
    // Delete acts on key release only.
    if (key != platform::ui::vk::kDelete)
        return;
    ThvVisualObject* selected = m_scene.GetSelected();
    // Like the menu's delete: the root and the scene's own design objects stay.
    if (!selected || selected == m_scene.GetRoot() || selected->GetTag() == scene3d::kDesignObjectTag)
        return;
    // The selection is cleared before the object is freed, so the scene never holds the freed
    // object as Selected.
    m_scene.SetSelected(nullptr);
    selected->Free();
    m_scene.AddUpdateRect({});
}

// ---- design overlays ----------------------------------------------------------------------

void Scene3DDesignMode::RenderOverlays(ThvCanvas& canvas)
{
    ThvVisualObject* selected = m_scene.GetSelected();
    if (selected && selected != m_scene.GetRoot() && canvas.GetCamera()) {
        const Handles handles = HandlesOf(*selected, canvas);
        // The frame and handles are drawn in the selection's projection and local matrix, so
        // Handle centres need no transform.
        canvas.SetState(
            handles.projection == hvProjectionScreen ? hvStateScreenProjection : hvStateCameraProjection);
        canvas.SetMatrix(selected->GetAbsoluteMatrix());
        canvas.SetState(hvStateZWriteOn);
        SetOverlayMaterial(canvas, kFrameColor);
        canvas.DrawCube(
            { 0, 0, 0, 1 }, { selected->GetWidth(), selected->GetHeight(), selected->GetDepth(), 0 }, 1);
        for (const Handle& handle : handles.list) {
            const bool dragged = handle.drag == m_drag;
            // Size handles get a dark fill under their outline; turn handles are outlines only.
            // The dragged handle's outline uses the dragged colour.
            if (handle.filled) {
                SetOverlayMaterial(canvas, kSizeHandleFill);
                canvas.FillCube(handle.centre, handle.box, 1);
                SetOverlayMaterial(canvas, dragged ? kDraggedColor : kFrameColor);
            } else {
                SetOverlayMaterial(canvas, dragged ? kDraggedColor : kTurnHandleColor);
            }
            canvas.DrawCube(handle.centre, handle.box, 1);
        }
    }

    // The help text is drawn in screen space whatever the frame before it used, one line every 10
    // units from the top.
    canvas.SetState(hvStateScreenProjection);
    canvas.SetMatrix(hvIdentityMatrix);
    SetOverlayMaterial(canvas, kHelpColor);
    if (ThvFont* font = canvas.GetFont()) {
        font->SetSize(kHelpFontSize);
        font->SetStyle(hvFontRegular);
    }
    float y = 0;
    for (const char16_t* line : kHelpLines) {
        canvas.FillText(line, 0, y, 1);
        y += 10;
    }
}

// ---- design menu --------------------------------------------------------------------------

void Scene3DDesignMode::PopupDesignMenu()
{
    const auto keep = shared_from_this();
    rtl::Watch<ThvScene> self(&m_scene);
    // The menu is built once and then reused. Items added from state, such as the hide item and
    // the grid check, reflect the scene as it was at that first build.
    if (!m_menu) {
        m_menu = platform::ui::PopupMenu::Create();
        platform::ui::MenuItem& items = m_menu->Items();
        // Every command is posted and runs after the press: a scene freed meanwhile is left
        // alone (its design mode went with it).
        const auto command = [this, self](auto&& run) {
            return [this, self, run] {
                if (!self)
                    return;
                const auto keep = shared_from_this();
                run(*this);
            };
        };
        // Adapts a member command so that it gets the same freed-scene check as the other
        // commands.
        const auto method = [&command](void (Scene3DDesignMode::*run)()) {
            return command([run](Scene3DDesignMode& mode) { (mode.*run)(); });
        };

        const std::span<const scene3d::ObjectRegistryEntry> registry = hvObjectRegistry();
        if (!registry.empty()) {
            platform::ui::MenuItem& add = items.Add("Add object");
            std::vector<std::string> categories;
            // Categories keep the order of their first appearance in the registry.
            for (const scene3d::ObjectRegistryEntry& entry : registry) {
                if (std::find(categories.begin(), categories.end(), entry.category) == categories.end())
                    categories.push_back(entry.category);
            }
            for (const std::string& category : categories) {
                platform::ui::MenuItem& group = add.Add(category);
                for (const scene3d::ObjectRegistryEntry& entry : registry) {
                    // Entries of another category, or without class information, add no item.
                    if (entry.category != category || !entry.classInfo)
                        continue;
                    std::string caption(entry.classInfo->name);
                    if (caption.rfind(kClassPrefix, 0) == 0)
                        caption.erase(0, 3);
                    const std::string className = kClassPrefix + caption;
                    platform::ui::MenuItem& item
                        = group.Add(caption, command([className](Scene3DDesignMode& mode) {
                              mode.InsertObjectByClassName(className);
                          }));
                    // Marks the item as one of the inserting entries.
                    item.Tag = kDesignMenuObjectTag;
                }
            }
        }
        // Added only when a selection exists at the time the menu is built.
        if (m_scene.GetSelected())
            items.Add("Hide in Design-time", method(&Scene3DDesignMode::HideCommand));
        platform::ui::MenuItem& order = items.Add("Order");
        order.Add("Bring to front", command([](Scene3DDesignMode& mode) { mode.OrderCommand(true); }));
        order.Add("Send to back", command([](Scene3DDesignMode& mode) { mode.OrderCommand(false); }));
        items.Add("Delete object", method(&Scene3DDesignMode::DeleteObjectCommand));
        platform::ui::MenuItem& edit = items.Add("Edit");
        edit.Add("Copy to clipboard", method(&Scene3DDesignMode::CopyCommand));
        edit.Add("Paste from clipboard", method(&Scene3DDesignMode::PasteCommand));
        items.Add("Load From File...", method(&Scene3DDesignMode::LoadFromFileCommand));
        items.Add("Show grid", method(&Scene3DDesignMode::ShowGridCommand)).Checked
            = m_scene.GetDesignSnapGridShow();
    }
    // The check marks show the state of this moment, not that of the menu's first showing.
    if (platform::ui::MenuItem* hide = m_menu->Items().FindPath({ "Hide in Design-time" })) {
        ThvVisualObject* selected = m_scene.GetSelected();
        hide->Checked = selected && selected->GetDesignHide();
    }

    const ThvPoint mousePos = m_scene.GetMousePos();
    const TwzPoint screen = m_scene.ClientToScreen({ mousePos.X, mousePos.Y });
    // Kept for InsertObjectByClassName, which places the new object at the point where the menu
    // opened.
    m_menuPos = screen;
    platform::ui::PopupMenu* menu = m_menu.get();
    menu->Popup({ static_cast<int32_t>(std::lround(screen.X)), static_cast<int32_t>(std::lround(screen.Y)) },
        m_scene.GetHost());
}

void Scene3DDesignMode::InsertObjectByClassName(const std::string& className)
{
    const rtl::TClassInfo* info = rtl::FindClass(className);
    // An unknown class, one without a factory, or one outside ThvObject inserts nothing.
    if (!info || !info->create || !info->InheritsFrom(ThvObject::StaticClass()))
        return;
    ThvVisualObject* selected = m_scene.GetSelected();
    // Without a selection only a scene without any root takes the object as its first.
    if (!selected && m_scene.GetCount() > 0)
        return;
    rtl::TComponent* made = info->create(m_scene.GetOwner());
    auto* object = dynamic_cast<ThvObject*>(made);
    // A factory that makes something other than a ThvObject has its result freed, and nothing is
    // inserted.
    if (!object) {
        if (made)
            made->Free();
        return;
    }
    if (selected)
        selected->AddObject(object);
    else
        m_scene.AddObject(object);
    // Applied after insertion, once the object has its parent.
    ApplyTextRule(*object);

    auto* visual = object->AsVisual();
    platform::ui::Form* form = m_scene.GetParentForm();
    // Placement needs the menu point, which a popup sets. After the reset below it is -1, so a
    // later insertion without the menu keeps the object's own position.
    if (visual && form && m_menuPos.X > 0) {
        const platform::ui::Point client
            = form->ScreenToClient({ static_cast<int32_t>(std::lround(m_menuPos.X)),
                static_cast<int32_t>(std::lround(m_menuPos.Y)) });
        const ThvPoint at { static_cast<float>(client.x), static_cast<float>(client.y), 0 };
        // As a new root, the object takes the client point. Under a screen-projected selection, it
        // takes that point in the selection's space shifted by half the selection's size. A
        // camera-projected child keeps its position.
        if (!selected) {
            visual->GetPosition()->SetPoint(at);
        } else if (visual->GetProjection() == hvProjectionScreen) {
            const ThvPoint local = selected->AbsoluteToLocal(at);
            visual->GetPosition()->SetPoint(
                { local.X + selected->GetWidth() / 2, local.Y + selected->GetHeight() / 2, local.Z });
        }
    }
    m_menuPos = { -1, -1 };
    // An object the insertion's handlers freed is not selected.
    if (visual && !object->IsFreed()) {
        m_scene.SetSelected(visual);
        visual->DesignSelect();
    }
    m_scene.AddUpdateRect({});
}

void Scene3DDesignMode::HideCommand()
{
    ThvVisualObject* selected = m_scene.GetSelected();
    if (!selected || selected == m_scene.GetRoot())
        return;
    selected->SetDesignHide(!selected->GetDesignHide());
    // Hiding also moves the selection to the visual parent. Showing again leaves the selection as
    // it is.
    if (selected->GetDesignHide()) {
        if (ThvVisualObject* parent = VisualParentOf(selected))
            m_scene.SetSelected(parent);
    }
    m_scene.AddUpdateRect({});
}

void Scene3DDesignMode::OrderCommand(bool toFront)
{
    ThvVisualObject* selected = m_scene.GetSelected();
    if (!selected)
        return;
    if (toFront)
        selected->BringToFront();
    else
        selected->SendToBack();
    m_scene.AddUpdateRect({});
}

void Scene3DDesignMode::DeleteObjectCommand()
{
    ThvVisualObject* selected = m_scene.GetSelected();
    ThvVisualObject* root = m_scene.GetRoot();
    // The root is never deleted.
    if (!selected || selected == root)
        return;
    const auto keep = shared_from_this();
    // The selection moves to the parent, or to the root, before anything is freed.
    ThvVisualObject* next = VisualParentOf(selected);
    if (!next)
        next = root;
    m_scene.SetSelected(next);
    if (next)
        next->DesignSelect();
    // The old selection may have gone in DesignSelect; a freed one is not freed again.
    if (!selected->IsFreed() && selected != m_scene.GetRoot())
        selected->Free();
    m_scene.AddUpdateRect({});
}

void Scene3DDesignMode::ShowGridCommand()
{
    if (!m_menu)
        return;
    platform::ui::MenuItem* item = m_menu->Items().FindPath({ "Show grid" });
    if (!item)
        return;
    // The menu item's check mark holds the state: toggling it sets the grid fully shown or fully
    // transparent.
    item->Checked = !item->Checked;
    if (ThvGrid* grid = m_scene.GetDesignGrid())
        grid->SetOpacity(item->Checked ? 1.0f : 0.0f);
    m_scene.AddUpdateRect({});
}

// ---- clipboard and files ------------------------------------------------------------------

void Scene3DDesignMode::CopyCommand()
{
    ThvVisualObject* selected = m_scene.GetSelected();
    platform::ui::Application* app = platform::ui::Application::TryCurrent();
    // Nothing is copied without a selection or a running application.
    if (!selected || !app)
        return;
    rtl::TMemoryStream text;
    // The object text is saved to memory and its bytes are read as UTF-8. They are then converted
    // to UTF-16 for the clipboard.
    selected->SaveToStream(text);
    const std::span<const uint8_t> bytes = text.Bytes();
    const std::string utf8(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    app->GetClipboard().SetText(rtl::Utf8ToUtf16(utf8));
}

void Scene3DDesignMode::PasteCommand()
{
    platform::ui::Application* app = platform::ui::Application::TryCurrent();
    ThvVisualObject* selected = m_scene.GetSelected();
    // A paste needs a selection, which becomes the new object's parent.
    if (!app || !selected)
        return;
    const auto keep = shared_from_this();
    rtl::Watch<ThvScene> self(&m_scene);
    rtl::Watch<ThvVisualObject> target(selected);
    try {
        const std::optional<std::u16string> text = app->GetClipboard().GetText();
        // Reading the clipboard runs a loop of its own, whose teardown may have taken the
        // scene or the selection.
        if (!text || !self || !target)
            return;
        const std::string utf8 = rtl::Utf16ToUtf8(*text);
        rtl::TMemoryStream stream;
        // The stream is rewound so that reading starts at the text's first byte.
        stream.WriteBuffer(utf8.data(), utf8.size());
        stream.SetPosition(0);
        ThvObject* object = CreateObjectFromStream(m_scene.GetOwner(), stream);
        if (!object) {
            platform::ui::Dialogs::ShowMessage("No object in clipboard", m_scene.GetParentForm());
            return;
        }
        target->AddObject(object);
        // An object the insertion's handlers freed is not selected.
        if (object->IsFreed())
            return;
        ApplyTextRule(*object);
        // A non-visual object is added but not selected.
        if (auto* visual = object->AsVisual()) {
            m_scene.SetSelected(visual);
            visual->DesignSelect();
        }
        m_scene.AddUpdateRect({});
    } catch (const rtl::LimitError& e) {
        // The box runs a loop of its own, whose teardown would take the window of a scene
        // freed meanwhile while the box stands over it.
        platform::ui::Dialogs::ShowMessage(e.what(), self ? m_scene.GetParentForm() : nullptr);
    } catch (...) {
        // Any other failure shows one fixed message, owned by the form only while the scene still
        // exists.
        platform::ui::Dialogs::ShowMessage(
            "Error paste object from clipboard", self ? m_scene.GetParentForm() : nullptr);
    }
}

void Scene3DDesignMode::LoadFromFileCommand()
{
    const auto keep = shared_from_this();
    rtl::Watch<ThvScene> self(&m_scene);
    const std::optional<std::string> file
        = platform::ui::Dialogs::OpenFile({ .filter = kDesignFileFilter, .owner = m_scene.GetParentForm() });
    // The dialog ran the loop, whose teardown may have taken the scene.
    if (!file || !self)
        return;
    ThvObject* object = nullptr;
    try {
        rtl::TFileStream stream(*file, rtl::fmOpenRead);
        object = CreateObjectFromStream(m_scene.GetOwner(), stream);
    } catch (const rtl::LimitError& e) {
        platform::ui::Dialogs::ShowMessage(e.what(), self ? m_scene.GetParentForm() : nullptr);
        return;
    } catch (...) {
        return; // a file that cannot be read adds nothing
    }
    if (!object)
        return;
    // The loaded object goes under the selection, else under the root, else straight into the
    // scene. It is not selected, and the text rule is not applied.
    ThvVisualObject* selected = m_scene.GetSelected();
    if (ThvVisualObject* parent = selected ? selected : m_scene.GetRoot())
        parent->AddObject(object);
    else
        m_scene.AddObject(object);
    m_scene.AddUpdateRect({});
}

void InstallScene3DDesignMode()
{
    // Replaces any factory set before, so each 3D scene gets its own mode from here on.
    scene3d::MakeSceneDesignMode = [](ThvScene& scene) -> std::shared_ptr<scene3d::DesignMode> {
        return std::make_shared<Scene3DDesignMode>(scene);
    };
}

} // namespace design
