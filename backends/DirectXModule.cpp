/*
 * Loads the device runtime, records which of its two creation entry points it exports, installs
 * the Direct3D canvas and GDI+ filter as default classes and makes the process-wide Direct3D
 * object. CreateDirect3D prefers the extended object and falls back to the plain one. Done undoes
 * Init in reverse. The converters turn library colours, vectors and matrices into device types.
 */
#include "backends/DirectXModule.h"

#include "backends/ThvDirectXCanvas.h"
#include "backends/ThvFilterGdiPlus.h"
#include "scene3d/ThvCanvas.h"
#include "scene3d/ThvFilter.h"

#include "platform/gpu/Device.h"

#include <cstring>

using namespace platform::gpu;

void hvDirectXPrepare()
{
    PrepareRuntime();
}

void hvDirectXInit()
{
    hvD3D9Library = LoadRuntime();
    if (hvD3D9Library) {
        hvDirect3DCreate9 = hvD3D9Library->ExportsDirect3DCreate9();
        hvDirect3DCreate9Ex = hvD3D9Library->ExportsDirect3DCreate9Ex();
    } else {
        // Without a runtime both flags stay false, so CreateDirect3D makes no object.
        hvDirect3DCreate9 = false;
        hvDirect3DCreate9Ex = false;
    }
    hvDefaultFilterClass = &kFilterClassOf<ThvFilterGdiPlus>;
    hvDefaultCanvasClass = &kCanvasClassOf<ThvDirectXCanvas>;
    CreateDirect3D();
}

void hvDirectXDone()
{
    // The object came from the runtime's entry points, so it is released before the runtime.
    hvDirect3D.reset();
    hvD3D9Library.reset();
    hvDirect3DCreate9 = false;
    hvDirect3DCreate9Ex = false;
}

void CreateDirect3D()
{
    // Cleared first, so a failed creation leaves null rather than an older object.
    hvDirect3D.reset();
    // A missing entry point is never called: without either the process has no Direct3D
    // object and every canvas goes without a device.
    if (hvD3D9Library && hvDirect3DCreate9Ex) {
        SystemPtr system;
        hvD3D9Library->Direct3DCreate9Ex(kDirect3DSdkVersion, system);
        hvDirect3D = std::move(system);
        if (!hvDirect3D) {
            // Clearing the flag tells every canvas to use the plain calls from here on.
            hvDirect3DCreate9Ex = false;
            if (hvDirect3DCreate9)
                hvDirect3D = hvD3D9Library->Direct3DCreate9(kDirect3DSdkVersion);
        }
    } else if (hvD3D9Library && hvDirect3DCreate9) {
        hvDirect3D = hvD3D9Library->Direct3DCreate9(kDirect3DSdkVersion);
    }
    if (!hvDirect3D)
        return;
    D3DCAPS9 caps {};
    // Caps that could not be read keep the default width rather than a width of 0, which
    // would make every screenshot tile empty.
    if (Succeeded(hvDirect3D->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, caps))
        && caps.MaxTextureWidth > 0)
        hvMaxTextureWidth = static_cast<int32_t>(caps.MaxTextureWidth);
}

D3DCOLORVALUE hvColorToD3D(uint32_t color)
{
    // For example, 0x80FF0000 gives red 1, green 0, blue 0 and alpha 128/255, about 0.502.
    return { static_cast<float>((color >> 16) & 0xFF) / 255.0f,
        static_cast<float>((color >> 8) & 0xFF) / 255.0f, static_cast<float>(color & 0xFF) / 255.0f,
        static_cast<float>(color >> 24) / 255.0f };
}

D3DVECTOR hvVectorToD3D(const ThvVector& v)
{
    return { v.X, v.Y, v.Z };
}

D3DMATRIX hvMatrixToD3D(const ThvMatrix& m)
{
    D3DMATRIX result;
    static_assert(sizeof(result.m) == sizeof(m.M));
    // The static_assert only checks size; the copy relies on both types storing the same 16 floats
    // in the same order.
    std::memcpy(result.m, m.M, sizeof(result.m));
    return result;
}
