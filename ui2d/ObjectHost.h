#pragma once

#include "graphics/Geometry.h"
#include "scenebase/DesignSnap.h"
#include "ui2d/Forward.h"
#include "ui2d/IwzScene.h"

#include "platform/rtl/Component.h"
#include "platform/rtl/Events.h"
#include "platform/ui/Types.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

class TwzBrush;

namespace scenebase::routing {
template <class Object> struct MoveResult;
}

/// Marks the objects whose left press resizes the host's window (the size grips) instead of
/// reaching them.
class IwzSizeGrip {
public:
    virtual ~IwzSizeGrip() = default;
};

/// The number of live 2D hosts (2D scenes and object layers).
inline int SceneCount = 0;

namespace ui2d {

class HostDesignMode;

/// How a host joins and leaves a style sheet's list of user hosts, installed by the style
/// sheet class. A sheet that goes tells each of its users SetStyle(nullptr) first.
struct StyleSheetUserHooks {
    void (*addUser)(TwzResources* sheet, IwzScene* host) = nullptr;
    void (*removeUser)(TwzResources* sheet, IwzScene* host) = nullptr;
};
inline StyleSheetUserHooks StyleSheetUsers;

/// What a tree of 2D objects needs from its host, written once for the 2D scene control and
/// the object layer of the 3D scene: the root list, the links the input path keeps (focus,
/// capture, hover, selection, the active control), the style sheet, the fill, the canvas and
/// the dirty rectangles, the paint of the roots, the design settings, and the routing of the
/// pointer and the keys to the objects. Each host keeps what is its own: the window, or the
/// plate in the 3D scene and the ray hit.
///
/// The host is a component that derives from this class after rtl::TComponent (or a class
/// deriving from it). It hands its Notification on to ForgetLinksTo, lists StoredRoots among
/// its children, defines DefineDesignSettings, calls LoadedSettings from Loaded and TearDown
/// from BeforeDestruction.
class ObjectHost : public IwzScene {
public:
    // ---- roots ---------------------------------------------------------------------------
    [[nodiscard]] std::span<TwzObject* const> Roots() const { return m_roots; }
    void AddObject(TwzObject* object) override;
    void RemoveObject(TwzObject* object) override;
    [[nodiscard]] TwzObject* GetRoot() const override;
    [[nodiscard]] rtl::TComponent* GetComponent() const override { return &m_self; }
    /// Sizes the first root, when visual, to the host after its own scale.
    void RefitRoot();
    /// The whole surface the objects paint on, in its pixels.
    [[nodiscard]] TwzRect SurfaceRect() const
    {
        return { 0, 0, static_cast<float>(SurfaceWidth()), static_cast<float>(SurfaceHeight()) };
    }
    /// The topmost visual object under a point of the host; null when none. Hidden roots
    /// count while the host is designed.
    [[nodiscard]] TwzVisualObject* ObjectAtScenePoint(const TwzPoint& p);

    // ---- updates and painting ------------------------------------------------------------
    void BeginUpdate() override { m_disableUpdate = true; }
    void EndUpdateNoRepaint() override { m_disableUpdate = false; }
    [[nodiscard]] bool GetDisableUpdate() const override { return m_disableUpdate; }
    void SetDisableUpdate(bool value) override { m_disableUpdate = value; }
    /// The rectangles reported since the last paint and not painted yet.
    [[nodiscard]] const std::vector<TwzRect>& PendingUpdateRects() const { return m_updateRects; }
    [[nodiscard]] TwzCanvas* GetCanvas() const override { return m_canvas.get(); }

    // ---- properties ----------------------------------------------------------------------
    [[nodiscard]] TwzBrush* GetFill() const { return m_fill.get(); }
    /// Copies `value` into the host's own brush.
    void SetFill(TwzBrush* value);
    [[nodiscard]] TwzTextRendering GetTextRendering() const override { return m_textRendering; }
    void SetTextRendering(TwzTextRendering value);
    [[nodiscard]] bool GetAnimatedCaret() const override { return m_animatedCaret; }
    void SetAnimatedCaret(bool value) { m_animatedCaret = value; }
    [[nodiscard]] TwzControl* GetActiveControl() const override { return m_activeControl; }
    /// The control focused after loading; set outside loading it takes the focus at once.
    /// Not owned: cleared when the control is freed.
    void SetActiveControl(TwzControl* value);
    [[nodiscard]] TwzResources* GetStyle() const override { return m_style; }
    void SetStyle(TwzResources* value) override;
    void UpdateStyle() override;

    // ---- design mode ---------------------------------------------------------------------
    [[nodiscard]] bool GetDesignTime() const override { return m_designTime; }
    /// Raised by the design mode when the selection changes or a handle drag starts.
    rtl::TNotifyEvent OnDesignChange;
    /// The design mode of a designed host, made on first use; null while the host is not
    /// designed or the design tools are not there.
    [[nodiscard]] HostDesignMode* GetDesignMode();
    void InsertObjectByClassName(const std::string& className) override;
    [[nodiscard]] TwzObject* GetDesignDropTarget() const override;
    [[nodiscard]] TwzObject* GetSelected() const override { return m_selected; }
    void SetSelected(TwzObject* object) override;
    void SetDesignDblClickObject(TwzObject* object) override;
    [[nodiscard]] bool GetDesignSnapToGrid() const { return m_snap.toGrid; }
    void SetDesignSnapToGrid(bool value) { m_snap.toGrid = value; }
    [[nodiscard]] bool GetDesignSnapToLines() const { return m_snap.toLines; }
    void SetDesignSnapToLines(bool value) { m_snap.toLines = value; }
    [[nodiscard]] bool GetDesignSnapGridShow() const { return m_snap.gridShow; }
    /// Kept off while the host is not designed.
    void SetDesignSnapGridShow(bool value) { m_snap.gridShow = m_designTime && value; }
    [[nodiscard]] float GetSnapGridSize() const { return m_snap.gridSize; }
    void SetSnapGridSize(float value) { m_snap.gridSize = value; }
    /// With "DesignSnapToGrid" on and a grid size, `value` truncated to a multiple of it.
    [[nodiscard]] float SnapToGrid(float value) const { return m_snap.Snap(value); }

    // ---- the input path ------------------------------------------------------------------
    void SetCaptured(TwzObject* object) override;
    [[nodiscard]] TwzObject* GetCaptured() const override { return m_captured; }
    /// Moves the keyboard focus (see IwzScene); a host kept from the keyboard refuses an
    /// object (AcceptsFocus), and every host refuses an object not enabled with all its
    /// ancestors.
    void SetFocused(TwzObject* object) override;
    [[nodiscard]] TwzObject* GetFocused() const override { return m_focused; }
    [[nodiscard]] TwzObject* GetHovered() const { return m_hovered; }
    /// The last press or move point, snapped to the design grid.
    [[nodiscard]] TwzPoint GetMousePos() const override { return m_snappedPos; }

    // ---- what the pointer routing asks (platform/ui/PointerRouting.h) ----------------------
    using Object = TwzVisualObject;
    [[nodiscard]] TwzVisualObject* ObjectUnderPointer() { return ObjectAtScenePoint(m_snappedPos); }
    [[nodiscard]] TwzVisualObject* CapturedObject() const;
    [[nodiscard]] TwzVisualObject* HoveredObject() const;
    [[nodiscard]] TwzVisualObject* FocusedObject() const;
    void LinkHovered(TwzVisualObject* object);
    void LinkFocused(TwzVisualObject* object);
    void SendMouseMove(TwzVisualObject& object, platform::ui::ShiftState shift);
    void SendMouseUp(
        TwzVisualObject& object, platform::ui::MouseButton button, platform::ui::ShiftState shift);
    static TwzVisualObject* VisualParentOf(TwzVisualObject& object);

protected:
    /// `self` is the host component; `fill` its background brush, whose changes the host
    /// hands to FillChanged.
    ObjectHost(rtl::TComponent& self, std::unique_ptr<TwzBrush> fill);
    ~ObjectHost();
    ObjectHost(const ObjectHost&) = delete;
    ObjectHost& operator=(const ObjectHost&) = delete;

    // ---- what each host answers ----------------------------------------------------------
    /// The size of the surface the objects paint on, in pixels.
    [[nodiscard]] virtual int32_t SurfaceWidth() const = 0;
    [[nodiscard]] virtual int32_t SurfaceHeight() const = 0;
    /// The whole host is to be painted again.
    virtual void RepaintWhole() = 0;
    [[nodiscard]] virtual std::shared_ptr<HostDesignMode> MakeDesignMode() = 0;
    /// An object took the mouse (true) or let it go: the host holds the pointer meanwhile.
    virtual void CaptureChanged(bool held) = 0;
    /// A press on no object.
    virtual void PressedNothing() = 0;
    /// The first root fits the surface in whole units of its own scale.
    [[nodiscard]] virtual bool FitsRootInWholeUnits() const { return false; }
    /// False keeps the host's objects from the keyboard.
    [[nodiscard]] virtual bool AcceptsFocus() const { return true; }
    /// True when the surface's alpha shows wherever the host puts it (a layer's pixels become a
    /// premultiplied texture): a transparent background then clears to nothing, as in a
    /// transparent host, rather than to its colour at alpha 0, which what is painted over it
    /// translucently would carry.
    [[nodiscard]] virtual bool ShowsAlpha() const { return false; }
    /// One of the host's objects has taken the focus.
    virtual void FocusArrived() { }

    // ---- steps the host takes ------------------------------------------------------------
    /// Makes the canvas once the library's canvas class is there.
    void EnsureCanvas(int32_t width, int32_t height);
    /// Resizes the canvas's back buffer to the surface.
    void ResizeCanvas();
    /// The host's part of BeforeDestruction: leaves the style sheet and the host list, lets
    /// the design mode go, frees every root (first root first) and drops the canvas.
    void TearDown();
    /// On removal: forgets `component` wherever the host holds it. True when it was the
    /// captured object.
    bool ForgetLinksTo(rtl::TComponent* component);
    void StoredRoots(const rtl::TGetChildProc& proc);
    /// The three design settings, always written.
    void DefineDesignSettings(rtl::TFiler& filer);
    /// After loading: snapping to lines wins over the grid, and the whole host is painted a
    /// moment later (what was reported while loading was dropped).
    void LoadedSettings();
    void FillChanged();
    /// True while reported rectangles are kept at all.
    [[nodiscard]] bool TakesUpdates() const;
    /// `rect` in whole pixels plus the edge pixel; nothing when it lies off the surface.
    [[nodiscard]] std::optional<TwzRect> UpdateRectOnSurface(const TwzRect& rect) const;
    /// More rectangles than the paint clips to become their union.
    static void LimitPaintRects(std::vector<TwzRect>& rects);
    /// The whole pixels of a painted rectangle inside a buffer of the given size; false when
    /// none.
    static bool PixelArea(const TwzRect& r, int32_t width, int32_t height, platform::ui::Rect& area);
    /// Paints the background and the visible roots that meet `rects` into the canvas whose
    /// scene has begun, then the design overlay. False when the canvas went meanwhile.
    bool PaintRoots(TwzCanvas& canvas, std::span<const TwzRect> rects);

    /// The input steps: the press, move and release at a host point (x, y), the wheel, the
    /// keys after the focused object's.
    void RoutePress(platform::ui::MouseButton button, platform::ui::ShiftState shift, float x, float y);
    /// Nothing when the design mode took the move.
    std::optional<scenebase::routing::MoveResult<TwzVisualObject>> RouteMove(
        platform::ui::ShiftState shift, float x, float y);
    void RouteRelease(platform::ui::MouseButton button, platform::ui::ShiftState shift, float x, float y);
    void RouteWheel(platform::ui::ShiftState shift, int32_t wheelDelta, bool& handled);
    void LeaveHovered();
    /// Another grab took the pointer: the captured object is let go, the host's pointer too.
    void ForgetCaptured() { Relink(m_captured, nullptr); }
    /// The dialog-key pass: a `key` among `dialogKeys` goes to the first root's DialogKey
    /// before the focused object hears it; a Default button takes Enter there, a Cancel button
    /// Escape, and the key turns 0. True when the pass took the key.
    bool RouteDialogKey(uint16_t& key, platform::ui::ShiftState shift, std::span<const uint16_t> dialogKeys);
    void RouteKeyDown(uint16_t& key, char16_t& keyChar, platform::ui::ShiftState shift);
    void RouteKeyUp(uint16_t& key, char16_t& keyChar, platform::ui::ShiftState shift);

    std::vector<TwzObject*> m_roots; // owned: the host frees its roots
    std::unique_ptr<TwzCanvas> m_canvas;
    std::unique_ptr<TwzBrush> m_fill;
    std::vector<TwzRect> m_updateRects; // collected for the next paint
    TwzTextRendering m_textRendering {};
    bool m_disableUpdate = false;
    bool m_designTime = false;
    scenebase::DesignSnap m_snap;
    TwzPoint m_mousePos {}; // the last press or move point
    TwzPoint m_snappedPos {}; // the same, snapped to the design grid
    TwzPoint m_downPos {};

private:
    /// Points `link` at `value`, moving the free notification from the old object to the new.
    void Relink(TwzObject*& link, TwzObject* value);
    [[nodiscard]] bool Holds(const rtl::TComponent* component) const;
    void PaintBackground(TwzCanvas& canvas, std::span<const TwzRect> rects);
    void StopLoadedRepaint();

    rtl::TComponent& m_self;
    std::shared_ptr<HostDesignMode> m_designMode;
    TwzResources* m_style = nullptr; // not owned; the sheet clears itself when it goes
    TwzControl* m_activeControl = nullptr;
    uint32_t m_loadedTimer = 0;
    bool m_animatedCaret = true;

    // Links to objects; not owned, cleared in ForgetLinksTo.
    TwzObject* m_activeObject = nullptr;
    TwzObject* m_focused = nullptr;
    TwzObject* m_captured = nullptr;
    TwzObject* m_hovered = nullptr;
    TwzObject* m_selected = nullptr;
    TwzObject* m_designDblClickObject = nullptr;
};

} // namespace ui2d
