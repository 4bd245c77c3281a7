#pragma once

#include "platform/rtl/Filer.h"

#include <functional>

namespace scenebase {

// The snap settings a designed scene (2D or 3D) or object layer stores with itself in every
// mode: whether its grid shows, whether points snap to the grid or to lines, and the grid's
// size.
struct DesignSnap {
    bool gridShow = false;
    bool toGrid = false;
    bool toLines = true;
    float gridSize = 1;

    /// With snapping to the grid on and a grid size, `value` truncated toward zero to a
    /// multiple of the grid size; otherwise `value`.
    [[nodiscard]] float Snap(float value) const;
    /// After loading: snapping to lines wins over the grid.
    void Loaded()
    {
        if (toLines)
            toGrid = false;
    }
    /// "DesignSnapGridShow", "DesignSnapToGrid" and "DesignSnapToLines", always written. Only
    /// a designed owner shows its grid: at run time the stored setting reads as off, and
    /// `showGrid` hears what was read.
    void Define(rtl::TFiler& filer, const rtl::TComponent& owner, std::function<void(bool)> showGrid);
};

} // namespace scenebase
