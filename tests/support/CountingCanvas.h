#pragma once

// A 2D canvas class that counts the canvases made from it: the lettering makes one for each
// layout of its text, so a test sees how often a text was laid out.

#include "graphics/TwzCanvas.h"
#include "graphics/TwzCanvasGdiPlus.h"

#include <memory>

namespace testsupport {

struct CountingCanvas {
    static inline int made = 0;
    static std::unique_ptr<TwzCanvas> Create(int32_t width, int32_t height)
    {
        ++made;
        return TwzCanvasGdiPlusClass.Create(width, height);
    }
    static const TwzCanvasClass& Class()
    {
        static const TwzCanvasClass counting { TwzCanvasGdiPlusClass.classInfo, &Create,
            TwzCanvasGdiPlusClass.createFromBitmap, TwzCanvasGdiPlusClass.getBitmapScanline };
        return counting;
    }
};

/// Makes the default 2D canvas class the counting one while it lives, from a count of 0.
class ScopedCountingCanvas {
public:
    ScopedCountingCanvas()
        : m_previous(DefaultCanvasClass)
    {
        CountingCanvas::made = 0;
        DefaultCanvasClass = &CountingCanvas::Class();
    }
    ~ScopedCountingCanvas() { DefaultCanvasClass = m_previous; }
    ScopedCountingCanvas(const ScopedCountingCanvas&) = delete;
    ScopedCountingCanvas& operator=(const ScopedCountingCanvas&) = delete;

private:
    const TwzCanvasClass* m_previous;
};

} // namespace testsupport
