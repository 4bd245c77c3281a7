#pragma once

#include "scene3d/ThvCustomBufferLayer.h"
#include "scene3d/ThvScene.h"
#include "scene3d/ThvSceneDesign.h"
#include "ui2d/HostDesignMode.h"
#include "ui2d/ObjectHost.h"
#include "ui2d/TwzObject.h"

#include "graphics/Geometry.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

class TwzBrush;
class TwzVisualObject;

// A flat 3D object that carries a tree of 2D objects: the layer is the scene of its 2D roots
// (IwzScene), paints the dirty rectangles they report into a 2D canvas of the layer's pixel
// size and copies only those rectangles into its buffer bitmap, which the plate shows.
//
// Ray hits on the plate count only where a 2D object lies, so clicks on empty parts of the
// layer reach what lies behind it. Mouse, wheel, keys, focus and drops of the 3D scene are
// routed to the 2D objects as the 2D scene control routes those of its window.
//
// Painting and the host interface are in ThvObjectLayer.cpp, input in ThvObjectLayerInput.cpp.
class ThvCustomObjectLayer : public ThvCustomBufferLayer,
                             public ui2d::ObjectHost,
                             public scene3d::IObjectLayer,
                             public scene3d::IDesignMouseInput {
    RTL_CLASS(ThvCustomObjectLayer, ThvCustomBufferLayer)
public:
    explicit ThvCustomObjectLayer(rtl::TComponent* owner);

    using rtl::TComponent::GetComponent;
    using ui2d::ObjectHost::AddObject;
    using ui2d::ObjectHost::GetCanvas;
    using ui2d::ObjectHost::RemoveObject;

    // ---- published -----------------------------------------------------------------------
    [[nodiscard]] bool GetAllowDrag() const { return m_allowDrag; }
    void SetAllowDrag(bool value) { m_allowDrag = value; }

    // ---- roots and painting --------------------------------------------------------------
    /// The layer's pixel size (that of its buffer and canvas).
    [[nodiscard]] int32_t PixelWidth() const { return GetBufferWidth(); }
    [[nodiscard]] int32_t PixelHeight() const { return GetBufferHeight(); }
    /// Paints the collected rectangles into the canvas; nothing while a paint runs, while the
    /// layer is linked to a frame, or when nothing is collected. The rectangles painted stay
    /// in PaintedRects until the next paint.
    virtual void PaintObjects();
    /// The rectangles the last PaintObjects painted (and the frame copies to the buffer).
    [[nodiscard]] const std::vector<TwzRect>& PaintedRects() const { return m_paintedRects; }
    /// The visible 2D object under a layer point; null when none.
    [[nodiscard]] TwzVisualObject* ObjectAtLayerPoint(float x, float y)
    {
        return ObjectAtScenePoint({ x, y });
    }
    /// Sizes the first visual root to the layer, after its own scale.
    void RealignRoot() { RefitRoot(); }
    /// The layer point a hit (scene coordinates) on the plate stands for.
    [[nodiscard]] TwzPoint HitToLayerPoint(const ThvVector& hit);
    /// The local point on the plate of a layer point (the inverse of HitToLayerPoint).
    [[nodiscard]] ThvPoint LayerPointToLocal(const TwzPoint& p) const;
    /// The client pixels a rectangle of layer pixels covers on the scene control: the
    /// whole-pixel box round its corners as the scene's canvas shows them. Empty without a
    /// scene canvas.
    [[nodiscard]] platform::ui::Rect LayerRectToClient(const TwzRect& r);
    /// The frame object that shows the root elsewhere; while set, the layer paints nothing.
    void SetLinkedFrame(rtl::TComponent* frame) { m_linkedFrame = frame; }

    // ---- design mode -----------------------------------------------------------------------
    /// Selected in a designed 3D scene, the layer takes the mouse itself, so that its own 2D
    /// objects can be designed; a layer whose one object is made in code clears it.
    [[nodiscard]] bool GetDesignMouseInput() const override { return m_designMouseInput; }
    void SetDesignMouseInput(bool value) { m_designMouseInput = value; }
    [[nodiscard]] float GetGridSize() const { return GetSnapGridSize(); }

    // ---- the 3D object ---------------------------------------------------------------------
    void SetVisible(bool value) override;
    void BeforePaint() override;
    void Render() override;
    bool RayCastIntersect(const ThvVector& rayPos, const ThvVector& rayDir, ThvVector& hit) override;
    void MouseWheel(TShiftState shift, int32_t wheelDelta, bool& handled) override;
    void KeyDown(uint16_t& key, char16_t& keyChar, TShiftState shift) override;
    void KeyUp(uint16_t& key, char16_t& keyChar, TShiftState shift) override;
    void MouseLeave() override;
    void EnterFocus() override;
    void KillFocus() override;
    void DragOver(const ThvDragObject& data, const ThvPoint& point, bool& accept) override;
    void DragDrop(const ThvDragObject& data, const ThvPoint& point) override;
    void AddVisibleToList(std::vector<rtl::TObject*>& list) override;
    /// No: the layer takes the focus through the 2D object pressed, when that takes it (its
    /// press focuses it, SetFocused). A press on one that takes none (a tool button, a label)
    /// leaves the keyboard where it was, instead of moving it to the layer's first control.
    [[nodiscard]] bool TakesFocusOnPress() const override;
    /// Over a 2D object that shows hints: its Hint, within its rectangle in client pixels;
    /// elsewhere the layer's own answer.
    bool HintShow(ThvHintInfo& info) override;
    void LayerMouseMove(TShiftState shift, float x, float y) override;
    void LayerMouseDown(TMouseButton button, TShiftState shift, float x, float y) override;
    void LayerMouseUp(TMouseButton button, TShiftState shift, float x, float y) override;

    // ---- scene3d::IObjectLayer -------------------------------------------------------------
    /// The focused 2D object (also IwzScene's answer).
    [[nodiscard]] TwzObject* GetFocused() const override { return ObjectHost::GetFocused(); }
    bool FocusEntry(rtl::TObject* entry) override;

    // ---- IwzScene (the rest is ObjectHost's) -----------------------------------------------
    void EndUpdate() override;
    void BeginWindowDrag() override;
    void BeginWindowResize() override;
    void AddUpdateRect(const TwzRect& rect) override;
    [[nodiscard]] rtl::TComponent* GetOwner() const override { return rtl::TComponent::GetOwner(); }
    [[nodiscard]] bool GetTransparency() const override { return false; }
    void Notification(rtl::TComponent* component, rtl::TOperation operation) override;
    [[nodiscard]] int32_t GetUpdateRectsCount() const override;
    [[nodiscard]] TwzRect GetUpdateRect(int32_t index) const override;
    [[nodiscard]] TwzPoint LocalToScreen(const TwzPoint& point) const override;
    void BeginDrag(TwzObject* object) override;
    /// Design mode: a visual object of this layer, or null.
    void SetSelected(TwzObject* object) override;

    // ---- streaming -------------------------------------------------------------------------
    /// The 3D children, then the stored roots.
    void GetChildren(const rtl::TGetChildProc& proc, rtl::TComponent* root) override;
    /// The three design settings, always written.
    void DefineProperties(rtl::TFiler& filer) override;
    void Loaded() override;

protected:
    ~ThvCustomObjectLayer() override;
    /// Frees every root, the fill and the canvas and leaves the host list; the last 2D host
    /// frees the 2D animation clock.
    void BeforeDestruction() override;

    // ---- ObjectHost ------------------------------------------------------------------------
    [[nodiscard]] int32_t SurfaceWidth() const override { return PixelWidth(); }
    [[nodiscard]] int32_t SurfaceHeight() const override { return PixelHeight(); }
    void RepaintWhole() override;
    [[nodiscard]] std::shared_ptr<ui2d::HostDesignMode> MakeDesignMode() override;
    void CaptureChanged(bool held) override;
    void PressedNothing() override;
    [[nodiscard]] bool FitsRootInWholeUnits() const override { return true; }
    /// The buffer becomes a premultiplied texture, blended as one: its empty pixels must be
    /// transparent black.
    [[nodiscard]] bool ShowsAlpha() const override { return true; }
    /// A layer kept from the keyboard (one behind a panel that holds it) focuses nothing.
    [[nodiscard]] bool AcceptsFocus() const override { return GetCanFocused() || m_designTime; }
    /// The layer takes the 3D scene's keys while one of its objects has the focus.
    void FocusArrived() override { SetFocus(); }

private:
    void FillChanged(rtl::TObject* sender);
    void QueueWholeLayer();
    void CopyPaintedRects();
    /// The layer point under a client point of the 3D scene; false when the plate is missed.
    bool ClientToLayerPoint(const ThvPoint& client, TwzPoint& layerPoint);
    void DropTargetDragOver(const ThvDragObject& data, const TwzPoint& p, bool& accept);

    std::vector<TwzRect> m_paintedRects;
    rtl::TComponent* m_linkedFrame = nullptr;
    TwzPoint m_resizeSize {};
    TwzPoint m_resizeEdge {};
    int32_t m_savedCursor = 0;
    bool m_windowDragging = false;
    bool m_windowResizing = false;
    bool m_allowDrag = false;
    bool m_painting = false;
    bool m_designMouseInput = true;
};

// An object layer in the camera's projection: a plate in the 3D world, Resolution pixels per
// unit of Width and Depth.
class ThvObjectLayer : public ThvCustomObjectLayer {
    RTL_CLASS(ThvObjectLayer, ThvCustomObjectLayer)
public:
    explicit ThvObjectLayer(rtl::TComponent* owner);

protected:
    ~ThvObjectLayer() override = default;
};

// An object layer in screen projection: one pixel per unit, docked by LayerAlign.
class ThvGUIObjectLayer : public ThvCustomObjectLayer {
    RTL_CLASS(ThvGUIObjectLayer, ThvCustomObjectLayer)
public:
    /// Screen projection, 256 x 256, no depth writes.
    explicit ThvGUIObjectLayer(rtl::TComponent* owner);

protected:
    ~ThvGUIObjectLayer() override = default;
};

// Older stream names of the two layers, read only.
class ThvWZLayer : public ThvCustomObjectLayer {
    RTL_CLASS(ThvWZLayer, ThvCustomObjectLayer)
public:
    explicit ThvWZLayer(rtl::TComponent* owner)
        : ThvCustomObjectLayer(owner)
    { }

protected:
    ~ThvWZLayer() override = default;
};

class ThvScreenWZLayer : public ThvGUIObjectLayer {
    RTL_CLASS(ThvScreenWZLayer, ThvGUIObjectLayer)
public:
    explicit ThvScreenWZLayer(rtl::TComponent* owner)
        : ThvGUIObjectLayer(owner)
    { }

protected:
    ~ThvScreenWZLayer() override = default;
};

/// Puts `hit` (scene coordinates) where the ray (the layer's local coordinates) meets the
/// plate's plane: the local X-Y plane in screen projection, X-Z otherwise. Unchanged for a ray
/// along the plane. A layer that holds the mouse takes its points there once the pointer has
/// left the plate, so they go on at the plate's scale.
void HitOnPlatePlane(
    ThvVisualObject& layer, const ThvVector& rayPos, const ThvVector& rayDir, ThvVector& hit);

namespace layers {

/// Makes the design mode of a designed object layer; installed by the design tools.
using LayerDesignModeFactory = std::shared_ptr<ui2d::HostDesignMode> (*)(ThvCustomObjectLayer& layer);
inline LayerDesignModeFactory MakeLayerDesignMode = nullptr;

} // namespace layers

/// Registers the layer classes by category and the older names for streaming (RegisterLayers).
void RegisterObjectLayers();
