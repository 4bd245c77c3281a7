// The scene control: construction with its design rig and the stored design settings, the
// root list, the published properties, the links of the input path, the native window's life
// and destruction. Painting is in ThvScenePaint.cpp, input in ThvSceneInput.cpp, drag and drop
// in ThvSceneDrop.cpp; the design mode is the design tools' (ThvSceneDesign.h).

#include "scene3d/ThvScene.h"

#include "scene3d/ThvBitmap.h"
#include "scene3d/ThvCamera.h"
#include "scene3d/ThvDummy.h"
#include "scene3d/ThvGrid.h"
#include "scene3d/ThvObject.h"
#include "scene3d/ThvPhysics.h"
#include "scene3d/ThvPosition.h"
#include "scene3d/ThvSceneDesign.h"
#include "scene3d/ThvVisualObject.h"

#include "platform/rtl/ClassInfo.h"
#include "platform/rtl/Filer.h"
#include "platform/rtl/Reader.h"
#include "platform/rtl/Writer.h"
#include "platform/ui/Application.h"
#include "platform/ui/DragSession.h"
#include "platform/ui/Window.h"
#include "scenebase/PointerRouting.h"
#include "scenebase/SceneDrags.h"
#include "scenebase/SceneHostAdapter.h"

#include <algorithm>
#include <any>
#include <cassert>
#include <cmath>

namespace {

constexpr rtl::TPropInfo kSceneProps[] = {
    RTL_PROP(ThvScene, Left, Integer, rtl::kNoDefault),
    RTL_PROP(ThvScene, Top, Integer, rtl::kNoDefault),
    RTL_PROP(ThvScene, Width, Integer, rtl::kNoDefault),
    RTL_PROP(ThvScene, Height, Integer, rtl::kNoDefault),
    RTL_PROP(ThvScene, AlignRoot, Boolean, true),
    RTL_PROP(ThvScene, AllowDrag, Boolean, false),
    RTL_PROP(ThvScene, ActiveControl, Component, nullptr),
    RTL_PROP(ThvScene, Lighting, Boolean, true),
    RTL_PROP(ThvScene, Quality, Enum, rtl::kNoDefault),
    RTL_PROP(ThvScene, FillColor, String, rtl::kNoDefault),
    RTL_PROP(ThvScene, AmbientColor, String, rtl::kNoDefault),
    RTL_PROP(ThvScene, Camera, Component, nullptr),
    RTL_PROP(ThvScene, Transparency, Boolean, false),
    RTL_PROP(ThvScene, RealTime, Boolean, false),
    RTL_PROP(ThvScene, RealTimeSleep, Integer, rtl::kNoDefault),
    RTL_PROP(ThvScene, InvisibleAtRuntime, Boolean, false),
    RTL_PROP(ThvScene, UsingDesignCamera, Boolean, true),
    RTL_PROP(ThvScene, TabStop, Boolean, false),
    RTL_PROP(ThvScene, Cursor, Integer, 0).WithTypeName("TCursor"),
};

constexpr rtl::TEventInfo kSceneEvents[] = {
    RTL_EVENT(ThvScene, OnMouseMove),
    RTL_EVENT(ThvScene, OnMouseDown),
    RTL_EVENT(ThvScene, OnMouseUp),
    RTL_EVENT(ThvScene, OnMouseWheel),
};

} // namespace

template void scenebase::SceneWindow<ThvScene>::CreateHost();

RTL_IMPLEMENT_CLASS(ThvScene, .props = kSceneProps, .events = kSceneEvents)

ThvScene::ThvScene(rtl::TComponent* owner)
    : rtl::TComponent(owner)
{
    // Read once at construction; CreateDesignRig uses it to decide whether the design grid starts
    // visible.
    m_designTime = IsDesigning();
    // The rig is built before anything is loaded, so the stored design camera values read in
    // DefineProperties find their objects.
    CreateDesignRig();
    // Counted back down in BeforeDestruction; DestroyWnd frees the shared animation clock once the
    // count is zero.
    ++hvSceneCount;
}

ThvScene::~ThvScene()
{
    // BeforeDestruction must have emptied the root list before the destructor runs.
    assert(m_objects.empty());
}

// Hands the kept tile to the caller and leaves none kept, since a moved-from unique_ptr is null.
std::unique_ptr<ThvBitmap> ThvScene::TakeScreenshotTile()
{
    // A tile kept under a canvas class other than the current default is dropped, so the caller
    // receives null and makes a tile of its own.
    if (m_screenshotTileClass != hvDefaultCanvasClass)
        m_screenshotTile.reset();
    return std::move(m_screenshotTile);
}

void ThvScene::KeepScreenshotTile(std::unique_ptr<ThvBitmap> tile)
{
    // NOTE: a screenshot started inside another one's progress hook finds no tile kept and
    // makes its own; whichever comes back last is kept.
    m_screenshotTile = std::move(tile);
    // Remembers the canvas class the tile was kept under, for the check in TakeScreenshotTile.
    m_screenshotTileClass = hvDefaultCanvasClass;
}

// The design camera rig: a Z dummy as a root, an X dummy under it and the camera under that, 20
// units out along -Y; turning the outer dummy about Z and the inner one about X moves the camera
// around the rig's origin. The design grid is a second root.
void ThvScene::CreateDesignRig()
{
    // Marks each rig object as the scene's own: with the design tag, locked and not stored,
    // GetChildren never writes it and GetRoot never returns it.
    const auto designObject = [](ThvVisualObject* object) {
        object->SetTag(scene3d::kDesignObjectTag);
        object->SetLocked(true);
        object->SetStored(false);
    };
    m_designCameraZ = new ThvDummy(this);
    designObject(m_designCameraZ);
    AddObject(m_designCameraZ);

    m_designCameraX = new ThvDummy(this);
    designObject(m_designCameraX);
    m_designCameraX->SetParent(m_designCameraZ);
    // A starting tilt about X, applied inside the Z dummy's turn because the X dummy is its child.
    m_designCameraX->GetRotateAngle()->SetX(20);

    auto* camera = new ThvCamera(this);
    designObject(camera);
    camera->SetParent(m_designCameraX);
    camera->GetPosition()->SetPoint({ 0, -20, 0 });
    // Linked through Relink, so the scene hears when the camera is freed and Notification clears
    // m_designCamera.
    SetDesignCamera(camera);

    m_designGrid = new ThvGrid(this);
    designObject(m_designGrid);
    m_designGrid->SetWidth(50);
    m_designGrid->SetHeight(50);
    m_designGrid->SetFrequency(1);
    m_designGrid->SetMarks(4);
    // Shown only when the scene was made at design time.
    m_designGrid->SetVisible(m_designTime);
    AddObject(m_designGrid);
}

// ---- stored design settings and the design mode -------------------------------------------

void ThvScene::DefineProperties(rtl::TFiler& filer)
{
    Inherited::DefineProperties(filer);
    // The design camera's place and angles are stored as extra properties; the reader drops a
    // value when its rig object is gone, and the writer writes 0 then.
    filer.DefineProperty(
        "DesignCameraPos",
        [this](rtl::TReader& reader) {
            const auto value = static_cast<float>(reader.ReadFloat());
            if (m_designCamera)
                m_designCamera->GetPosition()->SetY(value);
        },
        [this](rtl::TWriter& writer) {
            writer.WriteFloat(m_designCamera ? m_designCamera->GetPosition()->GetY() : 0.0f);
        },
        true);
    filer.DefineProperty(
        "DesignCameraZAngle",
        [this](rtl::TReader& reader) {
            const auto value = static_cast<float>(reader.ReadFloat());
            if (m_designCameraZ)
                m_designCameraZ->GetRotateAngle()->SetZ(value);
        },
        [this](rtl::TWriter& writer) {
            writer.WriteFloat(m_designCameraZ ? m_designCameraZ->GetRotateAngle()->GetZ() : 0.0f);
        },
        true);
    filer.DefineProperty(
        "DesignCameraXAngle",
        [this](rtl::TReader& reader) {
            const auto value = static_cast<float>(reader.ReadFloat());
            if (m_designCameraX)
                m_designCameraX->GetRotateAngle()->SetX(value);
        },
        [this](rtl::TWriter& writer) {
            writer.WriteFloat(m_designCameraX ? m_designCameraX->GetRotateAngle()->GetX() : 0.0f);
        },
        true);
    // The snap settings store themselves; the grid-show flag goes through SetDesignSnapGridShow so
    // the grid's opacity follows it.
    m_snap.Define(filer, *this, [this](bool value) { SetDesignSnapGridShow(value); });
}

void ThvScene::SetDesignSnapGridShow(bool value)
{
    m_snap.gridShow = value;
    // Hidden by opacity, leaving Visible as it was set from the design-time flag.
    if (m_designGrid)
        m_designGrid->SetOpacity(value ? 1.0f : 0.0f);
}

scene3d::DesignMode* ThvScene::GetDesignMode()
{
    // Made on first use, only while designing, only when the design tools have set the factory,
    // and never during destruction, where a new one would outlive the reset in BeforeDestruction.
    if (!m_designMode && IsDesigning() && scene3d::MakeSceneDesignMode && !IsDestroying())
        m_designMode = scene3d::MakeSceneDesignMode(*this);
    return m_designMode.get();
}

void ThvScene::BeforeDestruction()
{
    --hvSceneCount;
    UnhookIdle();
    m_designMode.reset();
    // Each root leaves the list and loses its links before it is freed, so it does not try to
    // leave this scene again.
    while (!m_objects.empty()) {
        ThvObject* object = m_objects.front();
        m_objects.erase(m_objects.begin());
        // Cleared by hand, so the root's own BeforeDestruction finds no parent to leave.
        object->m_parent = nullptr;
        // The whole subtree loses its scene link before the root is freed, so nothing below it
        // still points at this scene.
        object->SetSceneRecursive(nullptr);
        object->Free();
    }
    m_renderCall.reset();
    m_screenshotTile.reset();
    // m_canvas may be a canvas given through SetCanvas; it is cleared only when it is the window's
    // own canvas, before that canvas is freed.
    if (m_canvas == m_windowCanvas.get())
        m_canvas = nullptr;
    m_windowCanvas.reset();
    m_physics.reset();
    ReleaseWindow();
    Inherited::BeforeDestruction();
}

// ---- roots --------------------------------------------------------------------------------

void ThvScene::AddObject(ThvObject* object)
{
    // Refused while BeforeDestruction is emptying the list.
    if (!object || IsDestroying())
        return;
    // Already a root here: adding it again changes nothing, not even its place in the order.
    if (!object->m_parent && object->m_scene == this
        && std::find(m_objects.begin(), m_objects.end(), object) != m_objects.end())
        return;
    // One place at most: an object listed twice would be freed twice.
    object->LeavePlace();
    m_objects.push_back(object);
    object->SetSceneRecursive(this);
    if (auto* visual = object->AsVisual()) {
        visual->Repaint();
        auto* camera = dynamic_cast<ThvCamera*>(object);
        // While designing, a camera added as a root becomes the scene's camera, unless it carries
        // the design tag of the rig's own camera.
        if (camera && IsDesigning() && camera->GetTag() != scene3d::kDesignObjectTag)
            SetCamera(camera);
    }
}

void ThvScene::RemoveObject(ThvObject* object)
{
    // Nothing for an object that is not a root; a root is detached without being freed.
    const auto it = std::find(m_objects.begin(), m_objects.end(), object);
    if (it == m_objects.end())
        return;
    m_objects.erase(it);
    object->SetSceneRecursive(nullptr);
    // Repaints only with a live window and outside loading and destruction.
    if (HandleAllocated() && !IsLoading() && !IsDestroying())
        RequestPaint();
}

ThvObject* ThvScene::GetObject(int index) const
{
    if (index < 0 || index >= GetCount())
        return nullptr;
    return m_objects[static_cast<size_t>(index)];
}

ThvVisualObject* ThvScene::GetRoot() const
{
    // Searched from the last root backwards: the last unlocked visual root is the one HostResized
    // realigns, so the locked rig objects are skipped.
    for (auto it = m_objects.rbegin(); it != m_objects.rend(); ++it) {
        auto* visual = (*it)->AsVisual();
        if (visual && !visual->GetLocked())
            return visual;
    }
    return nullptr;
}

void ThvScene::GetChildren(const rtl::TGetChildProc& proc, rtl::TComponent* root)
{
    Inherited::GetChildren(proc, root);
    // Walks a copy, so a callback that adds or removes roots cannot invalidate the loop.
    const std::vector<ThvObject*> objects = m_objects;
    for (ThvObject* object : objects) {
        if (object->GetStored())
            proc(object);
    }
}

void ThvScene::Loaded()
{
    Inherited::Loaded();
    m_savedCursor = m_cursor;
    m_snap.Loaded();
}

// ---- published ----------------------------------------------------------------------------

void ThvScene::SetQuality(ThvQuality value)
{
    if (value == m_quality)
        return;
    m_quality = value;
    // Passed on to the current canvas; a window canvas made later receives it through
    // CreateFromWindow.
    if (m_canvas)
        m_canvas->SetQuality(value);
}

std::string ThvScene::GetFillColor() const
{
    return hvColorToStr(m_fillColor);
}

void ThvScene::SetFillColor(const std::string& value)
{
    // Compared after parsing, so two spellings of the same colour cause no repaint.
    const uint32_t color = hvStrToColor(value);
    if (color == m_fillColor)
        return;
    m_fillColor = color;
    if (HandleAllocated())
        RequestPaint();
}

std::string ThvScene::GetAmbientColor() const
{
    return hvColorToStr(m_ambientColor);
}

void ThvScene::SetAmbientColor(const std::string& value)
{
    const uint32_t color = hvStrToColor(value);
    if (color == m_ambientColor)
        return;
    m_ambientColor = color;
    if (HandleAllocated())
        RequestPaint();
}

float ThvScene::SnapToGrid(float value) const
{
    return m_snap.Snap(value);
}

// ---- window -------------------------------------------------------------------------------

bool ThvScene::PresentsLayered() const
{
    // Layered presenting needs both transparency and a layered form; either alone presents
    // normally.
    return m_transparency && m_form && m_form->IsLayered();
}

void ThvScene::WindowCreated()
{
    // Lets DestroyWnd tear down only once for each window.
    m_windowAlive = true;
    // One window canvas per window, only when a canvas class is registered, and at run time not
    // for a scene invisible at run time.
    if (!m_windowCanvas && hvDefaultCanvasClass && (IsDesigning() || !m_invisibleAtRuntime)) {
        // The scene's own address names its window to the canvas; the frames it presents come
        // back to the scene through its handler.
        m_windowCanvas
            = hvDefaultCanvasClass->CreateFromWindow(this, m_width, m_height, m_transparency, m_quality);
        m_windowCanvas->SetScene(this);
        m_windowCanvas->SetOnFramePresented([this](int32_t width, int32_t height, const uint32_t* pixels) {
            FramePresented(width, height, pixels);
        });
        // A canvas already given through SetCanvas stays current.
        if (!m_canvas)
            m_canvas = m_windowCanvas.get();
    }
    // At run time a layered scene renders through m_renderCall, which calls RenderSceneMessage.
    if (PresentsLayered() && !IsDesigning()) {
        m_renderCall = std::make_unique<platform::ui::CoalescedCall>([this] { RenderSceneMessage(); });
        UpdateLayered();
    }
    // The first frame is requested once the window exists.
    m_renderRequested = true;
}

void ThvScene::DestroyWnd()
{
    if (!m_windowAlive)
        return;
    m_windowAlive = false;
    // hvSceneCount counts scenes not yet destroying; with none left and a freeing hook set, the
    // shared animation clock is freed along with this window.
    if (hvSceneCount == 0 && scene3d::FreeAnimationClock)
        scene3d::FreeAnimationClock();
    if (m_canvas == m_windowCanvas.get())
        m_canvas = nullptr;
    m_windowCanvas.reset();
    m_renderCall.reset();
    // A held frame belongs to the old window and is dropped with it.
    m_frameHeld = false;
    m_heldFrame.clear();
    // Drag sessions tracking this scene forget it.
    scenebase::SceneDrags<ThvScene>::Forget(*this);
}

void ThvScene::HostResized(int32_t width, int32_t height)
{
    // The size is kept even without a canvas, so a window canvas made later in WindowCreated
    // starts at this size.
    m_width = width;
    m_height = height;
    if (m_canvas && HandleAllocated()) {
        // Buffered only for transparency; the buffer takes the new size and the root realigns to
        // it.
        m_canvas->SetBuffered(m_transparency);
        m_canvas->ResizeBuffer(width, height);
        if (ThvVisualObject* root = GetRoot())
            root->Realign();
    }
    // A frame held at the old size is no longer used.
    m_frameHeld = false;
    RequestPaint();
}

TwzPoint ThvScene::ClientToScreen(const TwzPoint& p) const
{
    // Without a window the point comes back unchanged; otherwise the screen position of the client
    // origin is added: (10, 5) with the origin at (300, 200) gives (310, 205).
    if (!m_host || !m_host->HasWindow())
        return p;
    const platform::ui::Point screen = m_host->ClientToScreen({ 0, 0 });
    return { p.X + static_cast<float>(screen.x), p.Y + static_cast<float>(screen.y) };
}

void ThvScene::SetCanvas(ThvCanvas* value)
{
    // Null returns to the window's own canvas, which is itself null when the window has none.
    m_canvas = value ? value : m_windowCanvas.get();
}

void ThvScene::CreatePhysics()
{
    // Made once on demand, only when a physics class is registered.
    if (!m_physics && hvDefaultPhysicsClass)
        m_physics = hvDefaultPhysicsClass->Create(this);
}

// ---- links --------------------------------------------------------------------------------

template <class T> void ThvScene::Relink(T*& link, T* value)
{
    // Moves one link and keeps free notifications in step. For example, an object that is both
    // hovered and selected keeps notifying when hover moves away, because m_selected still holds
    // it; the new object is always asked to notify.
    if (link == value)
        return;
    T* old = link;
    link = value;
    // Another link may still point at the old object; its notification stays until none does.
    const auto* oldComponent = static_cast<rtl::TComponent*>(old);
    // Checked after the slot was overwritten, so the slot being changed no longer counts as
    // holding the old object.
    const bool stillLinked = old
        && (oldComponent == m_activeControl || oldComponent == m_focused || oldComponent == m_captured
            || oldComponent == m_hovered || oldComponent == m_selected
            || oldComponent == m_designDblClickObject || oldComponent == m_camera
            || oldComponent == m_designCamera);
    if (old && !stillLinked)
        old->RemoveFreeNotification(this);
    if (value)
        value->FreeNotification(this);
}

// The input code relinks the capture too.
template void ThvScene::Relink<ThvVisualObject>(ThvVisualObject*&, ThvVisualObject*);

void ThvScene::SetActiveControl(ThvVisualObject* value)
{
    // An unchanged control is not focused again.
    if (value == m_activeControl)
        return;
    Relink(m_activeControl, value);
    // The focus follows the new active control, but not while loading.
    if (value && !IsLoading())
        value->SetFocus();
}

void ThvScene::SetFocused(ThvVisualObject* value)
{
    // Focus changes go through the shared routing code; LinkFocused only moves the link and its
    // notification.
    scenebase::routing::MoveFocusTo(*this, value);
}

void ThvScene::LinkFocused(ThvVisualObject* object)
{
    Relink(m_focused, object);
}

void ThvScene::SetCaptured(ThvVisualObject* value)
{
    Relink(m_captured, value);
    // The window's mouse capture is held exactly while some object is captured.
    if (m_host)
        m_host->SetCapture(value != nullptr);
}

void ThvScene::SetHovered(ThvVisualObject* value)
{
    Relink(m_hovered, value);
}

void ThvScene::SetSelected(ThvVisualObject* value)
{
    Relink(m_selected, value);
}

void ThvScene::SetDesignDblClickObject(ThvVisualObject* value)
{
    Relink(m_designDblClickObject, value);
}

void ThvScene::SetCamera(ThvCamera* value)
{
    Relink(m_camera, value);
}

void ThvScene::SetDesignCamera(ThvCamera* value)
{
    Relink(m_designCamera, value);
}

void ThvScene::Notification(rtl::TComponent* component, rtl::TOperation operation)
{
    Inherited::Notification(component, operation);
    // Only removals matter here; insertions and null components are ignored.
    if (operation != rtl::opRemove || !component)
        return;
    // When the captured object is freed, the window capture is released before the link is
    // cleared.
    if (m_captured && static_cast<rtl::TComponent*>(m_captured) == component && m_host)
        m_host->SetCapture(false);
    // Every link to the freed object is cleared, since one object can sit in several links at
    // once.
    for (ThvVisualObject** link :
        { &m_activeControl, &m_focused, &m_captured, &m_hovered, &m_selected, &m_designDblClickObject }) {
        if (*link && static_cast<rtl::TComponent*>(*link) == component)
            *link = nullptr;
    }
    for (ThvCamera** link : { &m_camera, &m_designCamera }) {
        if (*link && static_cast<rtl::TComponent*>(*link) == component)
            *link = nullptr;
    }
    // The rig dummies and the grid are cleared too, so the stored design settings and
    // SetDesignSnapGridShow find null rather than a freed object.
    for (ThvDummy** link : { &m_designCameraZ, &m_designCameraX }) {
        if (*link && static_cast<rtl::TComponent*>(*link) == component)
            *link = nullptr;
    }
    if (m_designGrid && static_cast<rtl::TComponent*>(m_designGrid) == component)
        m_designGrid = nullptr;
}
