/*
 * Translates the Direct3D-style device calls for its life, swap chain, frame, clears, resources
 * and state blocks into GL on a context the device owns. Every call that touches GL first calls
 * Enter, which makes that context current, and most fail with E_FAIL when it cannot. Create makes
 * the three framebuffers and the fixed GL state, then ResetDevice builds the back buffer, resolve
 * buffer and automatic depth-stencil through BuildSwapChain and reapplies every state. Pending
 * read-backs are completed or waited on before anything that could touch their surfaces: a reset
 * completes all of them, Clear those of the render target, and BeginScene waits for the older
 * fences.
 */
#include "platform/gpu/GlDevice.h"

#include <algorithm>
#include <new>

// The device's life, its frame and its resources; states, draws, the lit programs and the
// targets live in GlDeviceStates, GlDeviceDraws, GlDevicePrograms and GlDeviceTargets.

namespace platform::gpu {

// Decided by the free OffersSamples over the sample counts probed for both colour and
// depth-stencil render buffers.
bool GlCaps::OffersSamples(D3DMULTISAMPLE_TYPE type) const
{
    return platform::gpu::OffersSamples(SampleCounts, type);
}

// --- creation and resets -----------------------------------------------------------------

GlDevice::GlDevice(GlContextPtr context, const GlCaps& caps, bool extended)
    : m_context(std::move(context))
    , m_gl(m_context->Gl())
    , m_caps(caps)
    , m_extended(extended)
{ }

HRESULT GlDevice::Create(const GlCaps& caps, bool extended, D3DPRESENT_PARAMETERS& parameters,
    DevicePtr& result, GlContextPtr context)
{
    result.reset();
    // A context handed in is taken only if it can be made current; otherwise the device falls back
    // to a fresh context of its own.
    if (!context || !context->MakeCurrent())
        context = GlContext::Create();
    if (!context)
        return D3DERR_NOTAVAILABLE;
    // Built with new because the constructor is private; owning it through shared_ptr from the
    // start is also what lets EndStateBlock call weak_from_this.
    std::shared_ptr<GlDevice> device(new GlDevice(context, caps, extended));
    const GlFunctions& gl = device->m_gl;
    gl.glGenFramebuffers(1, &device->m_drawFramebuffer);
    gl.glGenFramebuffers(1, &device->m_readFramebuffer);
    gl.glGenFramebuffers(1, &device->m_blitFramebuffer);

    // Fixed for the device's life: D3D's front face is clockwise and flat shading takes the
    // first vertex; GL's "front" is kept equal to D3D's, which holds because no fix flips Y.
    glFrontFace(GL_CW);
    gl.glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    glDisable(GL_FOG);
    glDisable(GL_DITHER);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
    gl.glActiveTexture(GL_TEXTURE0);
    gl.glClientActiveTexture(GL_TEXTURE0);
    // Alignment 4 matches rows of 32-bit pixels, whose length in bytes is always a multiple of 4.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);

    // On failure the half-built device is dropped here, and result stays empty from the reset at
    // the top.
    HRESULT hr = device->ResetDevice(parameters);
    if (Failed(hr))
        return hr;
    result = device;
    return D3D_OK;
}

GlDevice::~GlDevice()
{
    // Reads on their way are abandoned: their destinations keep what they held.
    if (Enter()) {
        for (PendingRead& read : m_pendingReads) {
            m_gl.glDeleteSync(read.Fence);
            read.Destination->SetPendingRead(nullptr);
        }
    }
    // Cleared even when Enter failed, so the references to both surfaces of every read are
    // released.
    m_pendingReads.clear();
    // Drop references first so resources die while the context is still whole.
    m_state.SetDefaults(false);
    m_renderTarget.reset();
    m_depthStencil.reset();
    if (Enter()) {
        GLuint framebuffers[] = { m_drawFramebuffer, m_readFramebuffer, m_blitFramebuffer };
        m_gl.glDeleteFramebuffers(3, framebuffers);
        // The lit programs stay with the share group, for the devices to come.
        m_gl.glUseProgram(0);
    }
    // Framebuffer objects are not shared between contexts, so the reader's own framebuffer can
    // only be deleted with the reader current.
    if (m_reader && m_reader->MakeCurrent())
        m_gl.glDeleteFramebuffers(1, &m_readerFramebuffer);
    m_reader.reset();
}

HRESULT GlDevice::BuildSwapChain(const D3DPRESENT_PARAMETERS& p)
{
    // A size of 0 becomes 1, so a 0 x 600 request builds a 1 x 600 back buffer, and ResetDevice
    // reports that size back.
    uint32_t width = std::max<uint32_t>(p.BackBufferWidth, 1);
    uint32_t height = std::max<uint32_t>(p.BackBufferHeight, 1);
    if (width > m_caps.MaxRenderbufferSize || height > m_caps.MaxRenderbufferSize)
        return D3DERR_INVALIDCALL;
    // The format is only checked here: the description below makes the back buffer A8R8G8B8
    // whatever format was asked for.
    if (!(ValidColorFormat(p.BackBufferFormat) || p.BackBufferFormat == D3DFMT_UNKNOWN))
        return D3DERR_INVALIDCALL;
    if (p.EnableAutoDepthStencil && p.AutoDepthStencilFormat != D3DFMT_D24S8)
        return D3DERR_INVALIDCALL;
    // D3DMULTISAMPLE_NONMASKABLE is refused even when the driver offers it.
    if (!m_caps.OffersSamples(p.MultiSampleType) || p.MultiSampleType == D3DMULTISAMPLE_NONMASKABLE)
        return D3DERR_INVALIDCALL;

    // Width and height stay 0 in the description; the surfaces are kept across resets and Allocate
    // is called anew with the real size.
    D3DSURFACE_DESC desc
        = SurfaceDesc(D3DFMT_A8R8G8B8, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, D3DMULTISAMPLE_NONE, 0, 0);
    if (!m_backBuffer)
        m_backBuffer = std::make_shared<GlSurface>(m_context, GlSurface::Kind::Color, desc);
    HRESULT hr = m_backBuffer->Allocate(width, height, p.MultiSampleType);
    if (Failed(hr))
        return hr;

    // A multisampled back buffer gets a single-sampled twin, because Present can only read a
    // single-sampled colour buffer through ReadColor.
    if (p.MultiSampleType != D3DMULTISAMPLE_NONE) {
        if (!m_resolveBuffer)
            m_resolveBuffer = std::make_shared<GlSurface>(m_context, GlSurface::Kind::Color, desc);
        hr = m_resolveBuffer->Allocate(width, height, D3DMULTISAMPLE_NONE);
        if (Failed(hr))
            return hr;
    } else {
        m_resolveBuffer.reset();
    }

    if (p.EnableAutoDepthStencil) {
        // The depth-stencil buffer takes the back buffer's sample type so the two can be bound to
        // one framebuffer.
        desc.Format = D3DFMT_D24S8;
        desc.Usage = D3DUSAGE_DEPTHSTENCIL;
        if (!m_autoDepthStencil)
            m_autoDepthStencil = std::make_shared<GlSurface>(m_context, GlSurface::Kind::DepthStencil, desc);
        hr = m_autoDepthStencil->Allocate(width, height, p.MultiSampleType);
        if (Failed(hr))
            return hr;
    } else {
        m_autoDepthStencil.reset();
    }
    return D3D_OK;
}

HRESULT GlDevice::ResetDevice(D3DPRESENT_PARAMETERS& parameters)
{
    // Refused inside a scene, since the swap chain and every state are rebuilt below.
    if (m_inScene)
        return D3DERR_INVALIDCALL;
    if (!Enter())
        return E_FAIL;
    // Every read-back is finished first, because the surfaces it reads may be reallocated by
    // BuildSwapChain.
    CompleteReads(nullptr);
    HRESULT hr = BuildSwapChain(parameters);
    if (Failed(hr))
        return hr;
    // The parameters are in/out: a size of 0 or an unknown format comes back as used.
    parameters.BackBufferWidth = m_backBuffer->Desc().Width;
    parameters.BackBufferHeight = m_backBuffer->Desc().Height;
    if (parameters.BackBufferFormat == D3DFMT_UNKNOWN)
        parameters.BackBufferFormat = D3DFMT_A8R8G8B8;
    m_parameters = parameters;
    // The argument tells the defaults whether an automatic depth-stencil buffer exists.
    m_state.SetDefaults(parameters.EnableAutoDepthStencil != 0);
    m_renderTarget = m_backBuffer;
    m_depthStencil = m_autoDepthStencil;
    // Forces PrepareTarget to rebind the new back buffer and depth-stencil even if the pointers
    // compare equal to the old ones.
    m_targetDirty = true;
    if (!PrepareTarget())
        return E_FAIL;
    // Pushes the fresh defaults into GL, which may still hold the states set before the reset.
    ApplyAllStates();
    return D3D_OK;
}

HRESULT GlDevice::TestCooperativeLevel()
{
    return D3D_OK;
}

HRESULT GlDevice::CheckDeviceState(WindowHandle)
{
    // Only extended devices answer this call.
    return m_extended ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT GlDevice::Reset(D3DPRESENT_PARAMETERS& parameters)
{
    return ResetDevice(parameters);
}

HRESULT GlDevice::ResetEx(D3DPRESENT_PARAMETERS& parameters, D3DDISPLAYMODEEX* fullscreenMode)
{
    // Only windowed resets are served: any fullscreen display mode is refused.
    if (!m_extended || fullscreenMode)
        return D3DERR_INVALIDCALL;
    return ResetDevice(parameters);
}

// --- frame -------------------------------------------------------------------------------

HRESULT GlDevice::BeginScene()
{
    if (m_inScene)
        return D3DERR_INVALIDCALL;
    // With three reads pending, the fences of the first two are waited on below and the newest is
    // left running.
    m_inScene = true;
    // The frame begins once every frame sent before the last one is finished: the driver then
    // lets go of them as this one starts, and reading one of them waits for nothing.
    if (m_pendingReads.size() > 1 && Enter())
        for (size_t i = 0; i + 1 < m_pendingReads.size(); ++i)
            WaitForFence(m_pendingReads[i].Fence);
    // The frame enables the lights it has; one removed since the last frame must not keep
    // shining from its old place.
    for (auto& [index, slot] : m_state.Lights)
        slot.Enabled = false;
    // Makes PrepareLights send the light state again at the next draw.
    m_lightsDirty = true;
    return D3D_OK;
}

HRESULT GlDevice::EndScene()
{
    if (!m_inScene)
        return D3DERR_INVALIDCALL;
    m_inScene = false;
    // glFlush sends the frame's commands to the driver without waiting for them to finish.
    if (Enter())
        glFlush();
    return D3D_OK;
}

HRESULT GlDevice::Present(const RECT*, const RECT*, WindowHandle destWindowOverride, const void*)
{
    if (!Enter())
        return E_FAIL;
    const D3DSURFACE_DESC& desc = m_backBuffer->Desc();
    const GlSurface* source = m_backBuffer.get();
    // The multisampled buffer is first resolved into the resolve buffer with a nearest blit of the
    // whole surface.
    if (m_backBuffer->Multisampled()) {
        RECT whole { 0, 0, int32_t(desc.Width), int32_t(desc.Height) };
        Blit(*m_backBuffer, whole, *m_resolveBuffer, whole, GL_NEAREST);
        source = m_resolveBuffer.get();
    }
    try {
        // One element per pixel, so a 1920 x 1080 back buffer needs 2,073,600 of them; a failed
        // allocation leaves the front buffer as it was.
        m_front.Pixels.resize(size_t(desc.Width) * desc.Height);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    m_front.Width = int32_t(desc.Width);
    m_front.Height = int32_t(desc.Height);
    // The pitch is Width * 4 bytes, so 640 pixels give rows of 2560 bytes.
    ReadColor(*source, reinterpret_cast<uint8_t*>(m_front.Pixels.data()), int32_t(desc.Width * 4),
        D3DFMT_A8R8G8B8, m_readFramebuffer);
    // The source and destination rectangles and the dirty region are not used: the whole back
    // buffer is always presented.
    CallPresentHandler(destWindowOverride ? destWindowOverride : m_parameters.hDeviceWindow, m_front);
    return D3D_OK;
}

HRESULT GlDevice::PresentEx(const RECT* sourceRect, const RECT* destRect, WindowHandle destWindowOverride,
    const void* dirtyRegion, uint32_t)
{
    if (!m_extended)
        return D3DERR_INVALIDCALL;
    return Present(sourceRect, destRect, destWindowOverride, dirtyRegion);
}

HRESULT GlDevice::Clear(
    uint32_t count, const D3DRECT* rects, uint32_t flags, uint32_t color, float z, uint32_t stencil)
{
    // Rectangles are required whenever count is nonzero, and any flag beyond target, depth and
    // stencil is refused.
    if ((count > 0 && !rects) || (flags & ~(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)))
        return D3DERR_INVALIDCALL;
    if (!Enter())
        return E_FAIL;
    // Reads from or into the render target must finish before the clear overwrites it.
    CompleteReads(m_renderTarget.get());
    if (!PrepareTarget())
        return D3DERR_INVALIDCALL;
    GLbitfield mask = 0;
    if (flags & D3DCLEAR_TARGET)
        mask |= GL_COLOR_BUFFER_BIT;
    // Depth and stencil requests are dropped silently when no depth-stencil surface is bound.
    if ((flags & D3DCLEAR_ZBUFFER) && m_depthStencil)
        mask |= GL_DEPTH_BUFFER_BIT;
    if ((flags & D3DCLEAR_STENCIL) && m_depthStencil)
        mask |= GL_STENCIL_BUFFER_BIT;
    if (!mask)
        return D3D_OK;

    // glClear obeys the write masks; D3D's Clear does not.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    // The colour is D3D's ARGB: 0x80FF0000 gives red 1, green 0, blue 0 and alpha 128/255.
    glClearColor(float((color >> 16) & 0xFF) / 255.0f, float((color >> 8) & 0xFF) / 255.0f,
        float(color & 0xFF) / 255.0f, float(color >> 24) / 255.0f);
    glClearDepth(std::clamp(z, 0.0f, 1.0f));
    // Only the low 8 bits are kept, the stencil depth of D24S8.
    glClearStencil(GLint(stencil & 0xFF));
    if (count == 0) {
        glClear(mask);
    } else {
        glEnable(GL_SCISSOR_TEST);
        for (uint32_t i = 0; i < count; ++i) {
            const D3DRECT& r = rects[i];
            // Each rectangle is clamped to the target, and one left empty is skipped rather than
            // cleared.
            int32_t x1 = std::clamp(r.x1, 0, int32_t(m_targetWidth));
            int32_t x2 = std::clamp(r.x2, 0, int32_t(m_targetWidth));
            int32_t y1 = std::clamp(r.y1, 0, int32_t(m_targetHeight));
            int32_t y2 = std::clamp(r.y2, 0, int32_t(m_targetHeight));
            if (x2 <= x1 || y2 <= y1)
                continue;
            // GL counts rows from the bottom: y1 = 10, y2 = 30 on a 480-high target give a scissor
            // at y 450 that is 20 high.
            glScissor(x1, GLint(m_targetHeight) - y2, x2 - x1, y2 - y1);
            glClear(mask);
        }
        glDisable(GL_SCISSOR_TEST);
    }
    // Puts back the write masks the render states ask for, which the clear forced fully open
    // above.
    ApplyColorMask();
    ApplyDepth();
    ApplyStencil();
    return D3D_OK;
}

// --- resources ---------------------------------------------------------------------------

HRESULT GlDevice::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
    D3DFORMAT format, D3DPOOL pool, TexturePtr& result)
{
    result.reset();
    // Only single-level A8R8G8B8 textures are made; levels of 0 and 1 both pass.
    if (!ValidSurfaceSize(width, height, m_caps.MaxTextureSize) || levels > 1 || format != D3DFMT_A8R8G8B8
        || (pool != D3DPOOL_DEFAULT && pool != D3DPOOL_MANAGED))
        return D3DERR_INVALIDCALL;
    if (!Enter())
        return E_FAIL;
    auto texture = std::make_shared<GlTexture>(m_context, width, height, usage, pool);
    HRESULT hr = texture->Allocate();
    if (Failed(hr))
        return hr;
    result = texture;
    return D3D_OK;
}

HRESULT GlDevice::CreateVertexBuffer(
    uint32_t length, uint32_t usage, uint32_t fvf, D3DPOOL pool, VertexBufferPtr& result)
{
    result.reset();
    if (length == 0 || (pool != D3DPOOL_DEFAULT && pool != D3DPOOL_MANAGED))
        return D3DERR_INVALIDCALL;
    if (!Enter())
        return E_FAIL;
    auto buffer = std::make_shared<GlVertexBuffer>(m_context, length, usage, fvf, pool);
    // The buffer is only handed out once its GL storage exists.
    HRESULT hr = buffer->Store().Allocate();
    if (Failed(hr))
        return hr;
    result = buffer;
    return D3D_OK;
}

HRESULT GlDevice::CreateIndexBuffer(
    uint32_t length, uint32_t usage, D3DFORMAT format, D3DPOOL pool, IndexBufferPtr& result)
{
    result.reset();
    if (length == 0 || (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32)
        || (pool != D3DPOOL_DEFAULT && pool != D3DPOOL_MANAGED))
        return D3DERR_INVALIDCALL;
    if (!Enter())
        return E_FAIL;
    auto buffer = std::make_shared<GlIndexBuffer>(m_context, length, usage, format, pool);
    HRESULT hr = buffer->Store().Allocate();
    if (Failed(hr))
        return hr;
    result = buffer;
    return D3D_OK;
}

HRESULT GlDevice::CreateRenderTarget(uint32_t width, uint32_t height, D3DFORMAT format,
    D3DMULTISAMPLE_TYPE multiSample, uint32_t, int32_t lockable, SurfacePtr& result)
{
    result.reset();
    // Render targets live in GL render buffers only; lockable ones are not offered.
    if (!ValidSurfaceSize(width, height, m_caps.MaxRenderbufferSize) || !ValidColorFormat(format) || lockable
        || !m_caps.OffersSamples(multiSample) || multiSample == D3DMULTISAMPLE_NONMASKABLE)
        return D3DERR_INVALIDCALL;
    if (!Enter())
        return E_FAIL;
    return NewSurface(GlSurface::Kind::Color,
        SurfaceDesc(format, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, multiSample, width, height), result);
}

HRESULT GlDevice::CreateDepthStencilSurface(uint32_t width, uint32_t height, D3DFORMAT format,
    D3DMULTISAMPLE_TYPE multiSample, uint32_t, int32_t, SurfacePtr& result)
{
    result.reset();
    if (!ValidSurfaceSize(width, height, m_caps.MaxRenderbufferSize) || format != D3DFMT_D24S8
        || !m_caps.OffersSamples(multiSample) || multiSample == D3DMULTISAMPLE_NONMASKABLE)
        return D3DERR_INVALIDCALL;
    if (!Enter())
        return E_FAIL;
    return NewSurface(GlSurface::Kind::DepthStencil,
        SurfaceDesc(format, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT, multiSample, width, height), result);
}

HRESULT GlDevice::CreateOffscreenPlainSurface(
    uint32_t width, uint32_t height, D3DFORMAT format, D3DPOOL pool, SurfacePtr& result)
{
    result.reset();
    // Plain surfaces are read-back destinations in system memory.
    if (!ValidSurfaceSize(width, height, m_caps.MaxRenderbufferSize) || !ValidPlainFormat(format)
        || (pool != D3DPOOL_SYSTEMMEM && pool != D3DPOOL_SCRATCH))
        return D3DERR_INVALIDCALL;
    // Unlike the other creators, this one does not make the context current first.
    return NewSurface(GlSurface::Kind::SystemMemory,
        SurfaceDesc(format, 0, pool, D3DMULTISAMPLE_NONE, width, height), result);
}

HRESULT GlDevice::NewSurface(GlSurface::Kind kind, const D3DSURFACE_DESC& desc, SurfacePtr& result)
{
    auto surface = std::make_shared<GlSurface>(m_context, kind, desc);
    HRESULT hr = surface->Allocate(desc.Width, desc.Height, desc.MultiSampleType);
    if (Failed(hr))
        return hr;
    // result is set only once allocation succeeded, so a failure leaves it empty.
    result = surface;
    return D3D_OK;
}

// --- state blocks ------------------------------------------------------------------------

HRESULT GlDevice::BeginStateBlock()
{
    return m_recorder.Begin();
}

HRESULT GlDevice::EndStateBlock(StateBlockPtr& result)
{
    result.reset();
    std::vector<RecordedCall> calls;
    HRESULT hr = m_recorder.End(calls);
    if (Failed(hr))
        return hr;
    // The block holds the device weakly, so a kept state block does not keep the device alive.
    result = std::make_shared<StateBlock>(weak_from_this(), std::move(calls));
    return D3D_OK;
}

} // namespace platform::gpu
