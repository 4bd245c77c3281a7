/*
 * Drives the Direct3D 9 style device that the OpenGL runtime provides, rendering headless with
 * software rendering into small targets and reading the pixels back. The fixture makes one
 * extended system per test and hands out devices, or Painters whose scene starts with pixel
 * projection and with lighting, culling and depth off. Each test then sets the render,
 * texture-stage, sampler, light or stencil states it covers, draws quads or triangles, and
 * compares read-back pixels with values worked out from the fixed-function formulas. Later tests
 * cover resets, multisampling, caps, state blocks, presenting, what each device owns, resource
 * lifetime, partial texture locks and, in child processes, the prepared driver and a machine
 * without an EGL display.
 */
#include "platform/gpu/GlRuntime.h"

#include "tests/platform/gpu/GpuTestSupport.h"

#include "tests/MissingDisplay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>

using namespace gputest;

namespace {

// The flag word that SetUp and the child-process test pass to Direct3DCreate9Ex; the
// Direct3DCreate9 calls elsewhere take D3D_SDK_VERSION alone.
constexpr uint32_t kCreateEx = D3D_SDK_VERSION | 0x80000000u;

void ForceSoftwareRendering()
{
    // The last argument 0 leaves a value already in the environment as it is; the variable only
    // matters if it is set before any OpenGL context is made.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
}

// Every test renders on llvmpipe into tiny targets. RAII releases whatever a failed assertion
// leaves behind: devices and resources are reference counted.
class GlDeviceTest : public ::testing::Test {
protected:
    // Runs once, ahead of every runtime the fixture creates.
    static void SetUpTestSuite() { ForceSoftwareRendering(); }

    void SetUp() override
    {
        // A failed result and an empty system both count as no display or context.
        m_runtime = CreateGlRuntime();
        if (Failed(m_runtime->Direct3DCreate9Ex(kCreateEx, m_system)) || !m_system)
            GF_MISSING_DISPLAY("No EGL display or OpenGL context here: the OpenGL device cannot be tested");
    }

    // EXPECT rather than ASSERT, because ASSERT_* can only return from void functions; on failure
    // the returned pointer stays empty, and callers that need a device check it themselves, as the
    // texel-mapping test does with ASSERT_TRUE.
    DevicePtr MakeDevice(uint32_t width, uint32_t height, D3DMULTISAMPLE_TYPE samples = D3DMULTISAMPLE_NONE)
    {
        D3DPRESENT_PARAMETERS p = Parameters(width, height, samples);
        DevicePtr device;
        EXPECT_EQ(m_system->CreateDeviceEx(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr,
                      D3DCREATE_HARDWARE_VERTEXPROCESSING, p, nullptr, device),
            D3D_OK);
        return device;
    }

    /// A device in its scene with pixel units, no lighting, no culling and no depth test.
    Painter Begin(uint32_t width, uint32_t height, D3DMULTISAMPLE_TYPE samples = D3DMULTISAMPLE_NONE)
    {
        Painter p(MakeDevice(width, height, samples));
        p->SetTransform(D3DTS_PROJECTION, PixelProjection(width, height));
        p->SetRenderState(D3DRS_LIGHTING, 0);
        p->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        p->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        // BeginScene comes last, so the scene opens with these states already set; tests that need
        // several frames end this first scene themselves.
        EXPECT_EQ(p->BeginScene(), D3D_OK);
        return p;
    }

    /// The blend and alpha-test states the canvas sets at the start of every frame.
    static void CanvasBlending(Device& d)
    {
        // Colour is blended as source times source alpha plus frame times (1 − source alpha), but
        // alpha adds the source alpha at full weight, so the frame's alpha gathers coverage: over
        // transparent black a colour of alpha a leaves alpha a. GREATEREQUAL against 1 drops only
        // fragments of alpha 0.
        d.SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        d.SetRenderState(D3DRS_ALPHATESTENABLE, 1);
        d.SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
        d.SetRenderState(D3DRS_ALPHAREF, 1);
        d.SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        d.SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        d.SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, 1);
        d.SetRenderState(D3DRS_SRCBLENDALPHA, D3DBLEND_ONE);
        d.SetRenderState(D3DRS_DESTBLENDALPHA, D3DBLEND_INVSRCALPHA);
    }

    static TexturePtr MakeTexture(
        Device& d, uint32_t width, uint32_t height, const std::function<uint32_t(uint32_t, uint32_t)>& texel)
    {
        TexturePtr texture;
        EXPECT_EQ(
            d.CreateTexture(width, height, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, texture),
            D3D_OK);
        // If creation failed, the empty pointer is returned before any lock is tried.
        if (!texture)
            return texture;
        D3DLOCKED_RECT locked {};
        EXPECT_EQ(texture->LockRect(0, locked, nullptr, D3DLOCK_DISCARD), D3D_OK);
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x) {
                uint32_t value = texel(x, y);
                // Rows start Pitch bytes apart, which may be more than width × 4, so each texel is
                // placed by row pitch plus four bytes per column.
                std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, &value, 4);
            }
        EXPECT_EQ(texture->UnlockRect(0), D3D_OK);
        return texture;
    }

    static void SampleTexture(Device& d, const TexturePtr& texture, D3DTEXTUREFILTERTYPE filter)
    {
        // Colour and alpha both come straight from the texture, and one filter is used for both
        // minifying and magnifying.
        d.SetTexture(0, texture);
        d.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        d.SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        d.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        d.SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        d.SetSamplerState(0, D3DSAMP_MINFILTER, filter);
        d.SetSamplerState(0, D3DSAMP_MAGFILTER, filter);
    }

    RuntimePtr m_runtime;
    SystemPtr m_system;
};

uint32_t Gray(uint32_t level)
{
    // An opaque grey with `level` in each colour channel; Gray(180) is 0xFFB4B4B4.
    return 0xFF000000u | level << 16 | level << 8 | level;
}

TEST_F(GlDeviceTest, ClearedAndDrawnRowsReadBackTopRowFirst)
{
    Painter p = Begin(8, 8);
    // The whole target is cleared blue, then rows 0 and 1 red, then a green quad from y 5.5 to 7.5
    // covers the pixel centres of rows 6 and 7. OpenGL stores rows bottom up, so a read that did
    // not turn them round would show green at the top.
    ASSERT_EQ(p->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FF, 1, 0), D3D_OK);
    D3DRECT top { 0, 0, 8, 2 };
    ASSERT_EQ(p->Clear(1, &top, D3DCLEAR_TARGET, 0xFFFF0000, 1, 0), D3D_OK);
    ASSERT_EQ(p.Quad(-0.5f, 5.5f, 7.5f, 7.5f, 0.5f, 0xFF00FF00), D3D_OK);
    Image image = p.ReadBack();
    ASSERT_EQ(image.Pixels.size(), 64u);
    for (uint32_t y = 0; y < 8; ++y) {
        SCOPED_TRACE("row " + std::to_string(y));
        // Rows 0–1 red, 2–5 blue and 6–7 green, checked at both ends of each row.
        uint32_t expected = y < 2 ? 0xFFFF0000u : y < 6 ? 0xFF0000FFu : 0xFF00FF00u;
        EXPECT_EQ(image(0, y), expected);
        EXPECT_EQ(image(7, y), expected);
    }
}

TEST_F(GlDeviceTest, ClearColourReadsBackAsValidPremultipliedPixel)
{
    struct Case {
        const char* name;
        uint32_t color;
        uint32_t expected;
    };
    // Each channel is limited to the alpha, not multiplied by it: 0x40FF0000 reads 0x40400000 and
    // 0x80FFFFFF reads 0x80808080, while 0x80402010, already within its alpha, is unchanged.
    const Case cases[] = {
        { "opaque", 0xFF123456, 0xFF123456 },
        { "fully transparent", 0x00000000, 0x00000000 },
        { "translucent white is limited to its alpha", 0x80FFFFFF, 0x80808080 },
        { "translucent red", 0x40FF0000, 0x40400000 },
        { "already premultiplied", 0x80402010, 0x80402010 },
    };
    // One device serves every case, and each clear replaces the whole target.
    Painter p = Begin(4, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(p->Clear(0, nullptr, D3DCLEAR_TARGET, c.color, 1, 0), D3D_OK);
        Image image = p.ReadBack();
        EXPECT_EQ(image(2, 1), c.expected);
    }
}

TEST_F(GlDeviceTest, ReadBackRedFirstTakesTheFramesOwnBytesTopRowFirst)
{
    // Read into an A8B8G8R8 surface, each pixel keeps its bytes as the frame holds them, red
    // first: a translucent clear colour stays beyond its alpha, for the reader to limit.
    struct Case {
        const char* name;
        uint32_t color;
        uint32_t argb; // as the other format reads it
        uint32_t redFirst;
    };
    // The red-first read swaps the red and blue bytes of the ARGB word, so 0xFF123456 gives
    // 0xFF563412, and translucent white keeps 0xFF in each channel where the ARGB read limits it
    // to 0x80808080.
    const Case cases[] = {
        { "opaque", 0xFF123456, 0xFF123456, 0xFF563412 },
        { "translucent white", 0x80FFFFFF, 0x80808080, 0x80FFFFFF },
        { "translucent red", 0x40FF2010, 0x40402010, 0x401020FF },
        { "fully transparent", 0x00000000, 0x00000000, 0x00000000 },
    };
    Painter p = Begin(8, 6);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(p->Clear(0, nullptr, D3DCLEAR_TARGET, c.color, 1, 0), D3D_OK);
        // The top two rows in another colour tell the rows' order.
        const D3DRECT top { 0, 0, 8, 2 };
        ASSERT_EQ(p->Clear(1, &top, D3DCLEAR_TARGET, 0xFF00FF00, 1, 0), D3D_OK);
        const Image argb = p.ReadBack();
        // Both reads are taken from the same frame one after the other, so the first read must
        // leave the frame as it was.
        const Image red = p.ReadBack(D3DFMT_A8B8G8R8);
        ASSERT_EQ(red.Pixels.size(), 48u);
        for (uint32_t y = 0; y < 6; ++y) {
            SCOPED_TRACE("row " + std::to_string(y));
            EXPECT_EQ(argb(3, y), y < 2 ? 0xFF00FF00u : c.argb);
            EXPECT_EQ(red(3, y), y < 2 ? 0xFF00FF00u : c.redFirst);
        }
    }
}

TEST_F(GlDeviceTest, ClearIgnoresWriteMasks)
{
    Painter p = Begin(4, 4);
    // Colour, depth and stencil writes are all off. Clear still writes 0xFF336699, and the white
    // quad drawn afterwards leaves that colour in place.
    p->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
    p->SetRenderState(D3DRS_ZWRITEENABLE, 0);
    p->SetRenderState(D3DRS_STENCILWRITEMASK, 0);
    ASSERT_EQ(p->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF336699, 1, 0), D3D_OK);
    EXPECT_EQ(p.ReadBack()(1, 1), 0xFF336699u);
    // The masks still hold for drawing afterwards.
    ASSERT_EQ(p.Quad(-0.5f, -0.5f, 3.5f, 3.5f, 0.5f, 0xFFFFFFFF), D3D_OK);
    EXPECT_EQ(p.ReadBack()(1, 1), 0xFF336699u);
}

// A point-filtered quad whose corners lie half a pixel outside the target maps each texel
// onto exactly one pixel only when pixel centres fall on whole coordinates.
TEST_F(GlDeviceTest, PointFilteredScreenQuadMapsTexelToPixel)
{
    struct Case {
        const char* name;
        uint32_t backWidth, backHeight;
        uint32_t targetWidth, targetHeight; // 0: draw into the back buffer
        uint32_t resetWidth, resetHeight; // 0: no reset
    };
    // Each case ends up with the size it draws into: the back buffer, the back buffer after a
    // reset, or a separate render target smaller than the back buffer.
    const Case cases[] = {
        { "back buffer", 8, 8, 0, 0, 0, 0 },
        { "non-square back buffer", 12, 6, 0, 0, 0, 0 },
        { "odd number of rows", 5, 7, 0, 0, 0, 0 },
        { "render target smaller than the back buffer", 16, 16, 8, 4, 0, 0 },
        { "back buffer after a reset to a new size", 4, 4, 0, 0, 10, 6 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DevicePtr device = MakeDevice(c.backWidth, c.backHeight);
        ASSERT_TRUE(device);
        uint32_t width = c.backWidth;
        uint32_t height = c.backHeight;
        if (c.resetWidth) {
            D3DPRESENT_PARAMETERS p = Parameters(c.resetWidth, c.resetHeight);
            ASSERT_EQ(device->ResetEx(p, nullptr), D3D_OK);
            width = c.resetWidth;
            height = c.resetHeight;
        }
        SurfacePtr target;
        if (c.targetWidth) {
            ASSERT_EQ(device->CreateRenderTarget(
                          c.targetWidth, c.targetHeight, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, 0, target),
                D3D_OK);
            ASSERT_EQ(device->SetRenderTarget(0, target), D3D_OK);
            // The depth surface is unbound together with the change of target, so this case draws
            // into the 8 by 4 target with no depth buffer.
            ASSERT_EQ(device->SetDepthStencilSurface(nullptr), D3D_OK);
            width = c.targetWidth;
            height = c.targetHeight;
        }
        Painter p(device);
        // Every texel has its own colour, made from x and y. For the sizes here the channels stay
        // under 256 (x up to 11 gives 230, y up to 7 gives 215), so a texel landing one pixel off
        // reads as a wrong value.
        auto texel = [](uint32_t x, uint32_t y) {
            return 0xFF000000u | (x * 20 + 10) << 16 | (y * 30 + 5) << 8 | 0x40;
        };
        TexturePtr texture = MakeTexture(*device, width, height, texel);
        device->SetTransform(D3DTS_PROJECTION, PixelProjection(width, height));
        device->SetRenderState(D3DRS_LIGHTING, 0);
        SampleTexture(*device, texture, D3DTEXF_POINT);
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1, 0);
        // With corners half a pixel outside the target, pixel x samples u = (x + 0.5) / width,
        // which is the centre of texel x, as long as pixel centres lie on whole coordinates.
        ASSERT_EQ(p.Quad(-0.5f, -0.5f, float(width) - 0.5f, float(height) - 0.5f, 0.5f, 0xFFFFFFFF), D3D_OK);
        device->EndScene();
        // A separate target is read through Read, the back buffer through ReadBack.
        Image image = target ? p.Read(target) : p.ReadBack();
        ASSERT_EQ(image.Width, width);
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x)
                ASSERT_EQ(image(x, y), texel(x, y)) << "at " << x << ", " << y;
    }
}

TEST_F(GlDeviceTest, DepthRangeIsZeroToOne)
{
    struct Case {
        float z;
        bool visible;
    };
    // Depth outside 0 to 1 is clipped: −0.5 and 1.001 leave the black clear, while 0.001 and 0.999
    // are drawn. The depth test is off, so only clipping decides.
    const Case cases[]
        = { { -0.5f, false }, { 0.001f, true }, { 0.5f, true }, { 0.999f, true }, { 1.001f, false } };
    Painter p = Begin(4, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE("z = " + std::to_string(c.z));
        p->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1, 0);
        ASSERT_EQ(p.Quad(-0.5f, -0.5f, 3.5f, 3.5f, c.z, 0xFFFFFFFF), D3D_OK);
        EXPECT_EQ(p.ReadBack()(2, 2), c.visible ? 0xFFFFFFFFu : 0xFF000000u);
    }
}

TEST_F(GlDeviceTest, NearerQuadWinsWhateverTheDrawingOrder)
{
    Painter p = Begin(4, 4);
    // LESSEQUAL over a cleared depth of 1: the 0.25 quad passes over the 0.75 one and the 0.75 one
    // fails over the 0.25 one, so red wins in both orders.
    p->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    p->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    for (bool nearFirst : { true, false }) {
        SCOPED_TRACE(nearFirst ? "near first" : "far first");
        p->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1, 0);
        for (int i = 0; i < 2; ++i) {
            bool drawNear = (i == 0) == nearFirst;
            ASSERT_EQ(p.Quad(-0.5f, -0.5f, 3.5f, 3.5f, drawNear ? 0.25f : 0.75f,
                          drawNear ? 0xFFFF0000 : 0xFF00FF00),
                D3D_OK);
        }
        EXPECT_EQ(p.ReadBack()(1, 1), 0xFFFF0000u);
    }
}

TEST_F(GlDeviceTest, CullingJudgesWindingOnScreen)
{
    struct Case {
        const char* name;
        uint32_t cullMode;
        bool clockwise;
        bool drawn;
    };
    // Winding is judged on screen, with y pointing down: (0,0), (8,0), (0,8) runs clockwise.
    // D3DCULL_CCW is the Direct3D default and drops triangles that run counter-clockwise.
    const Case cases[] = {
        { "default mode keeps a clockwise triangle", D3DCULL_CCW, true, true },
        { "default mode culls a counter-clockwise triangle", D3DCULL_CCW, false, false },
        { "CW mode culls a clockwise triangle", D3DCULL_CW, true, false },
        { "CW mode keeps a counter-clockwise triangle", D3DCULL_CW, false, true },
        { "no culling keeps clockwise", D3DCULL_NONE, true, true },
        { "no culling keeps counter-clockwise", D3DCULL_NONE, false, true },
    };
    Painter p = Begin(8, 8);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        p->SetRenderState(D3DRS_CULLMODE, c.cullMode);
        p->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
        // Top left, top right, bottom left: clockwise as seen on the screen.
        std::vector<Vertex> v { At(0, 0, 0.5f, 0xFFFFFFFF), At(8, 0, 0.5f, 0xFFFFFFFF),
            At(0, 8, 0.5f, 0xFFFFFFFF) };
        std::vector<uint16_t> indices
            = c.clockwise ? std::vector<uint16_t> { 0, 1, 2 } : std::vector<uint16_t> { 0, 2, 1 };
        ASSERT_EQ(p.Draw(v, indices), D3D_OK);
        // Pixel (1,1) lies inside the triangle, so its colour shows whether the triangle was
        // drawn.
        EXPECT_EQ(p.ReadBack()(1, 1), c.drawn ? 0xFFFFFFFFu : 0xFF000000u);
    }
}

TEST_F(GlDeviceTest, FlatShadingTakesTheFirstVertexColour)
{
    Painter p = Begin(16, 16);
    std::vector<Vertex> v { At(0, 0, 0.5f, 0xFFFF0000), At(16, 0, 0.5f, 0xFF00FF00),
        At(0, 16, 0.5f, 0xFF0000FF) };
    // Red at all three probes shows that the first vertex gave the colour; OpenGL takes its flat
    // colour from the last vertex unless told otherwise.
    p->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
    p->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
    ASSERT_EQ(p.Draw(v, { 0, 1, 2 }), D3D_OK);
    Image flat = p.ReadBack();
    for (auto [x, y] : { std::pair { 1u, 1u }, { 10u, 2u }, { 2u, 10u } })
        EXPECT_EQ(flat(x, y), 0xFFFF0000u) << x << ", " << y;

    p->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
    ASSERT_EQ(p.Draw(v, { 0, 1, 2 }), D3D_OK);
    Image smooth = p.ReadBack();
    // Under Gouraud shading the centre of pixel (5,5), at (5.5, 5.5), weighs red 0.3125 and green
    // and blue 0.34375 each, about 80, 88 and 88, all within 16 of 0x55.
    EXPECT_TRUE(Near(smooth(5, 5), 0xFF555555, 16));
}

TEST_F(GlDeviceTest, SeparateAlphaBlendLeavesCoverageInFrameAlpha)
{
    struct Case {
        const char* name;
        uint32_t clear;
        uint32_t color;
        uint32_t expected;
    };
    // The last case worked through: source alpha 0x80 ≈ 0.502 gives red 255 × 0.502 = 0x80, blue
    // 255 × 0.498 = 0x7F, and alpha 0x80 + 0xFF × 0.498 = 0xFF. Over transparent black the alpha
    // stays 0x80, as in the first case.
    const Case cases[] = {
        { "half covering on transparent", 0x00000000, 0x80FF0000, 0x80800000 },
        { "alpha 0 is dropped by the alpha test", 0x00000000, 0x00FF0000, 0x00000000 },
        { "alpha 1 passes the alpha test", 0x00000000, 0x01FF0000, 0x01010000 },
        { "opaque on transparent", 0x00000000, 0xFFFF0000, 0xFFFF0000 },
        { "half covering on opaque blue", 0xFF0000FF, 0x80FF0000, 0xFF80007F },
    };
    Painter p = Begin(4, 4);
    CanvasBlending(*p);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        p->Clear(0, nullptr, D3DCLEAR_TARGET, c.clear, 1, 0);
        ASSERT_EQ(p.Quad(-0.5f, -0.5f, 3.5f, 3.5f, 0.5f, c.color), D3D_OK);
        EXPECT_TRUE(Near(p.ReadBack()(1, 2), c.expected, 1));
    }
}

// A lit draw whose material is opaque is drawn without blending or the alpha test, which would
// change nothing; wherever its alpha may be less than whole, from the material, the vertex
// colour or the texture, both still apply, in any order of draws.
TEST_F(GlDeviceTest, BlendingAndTheAlphaTestApplyWhereverAlphaMayBeLessThanWhole)
{
    struct Case {
        const char* name;
        float materialAlpha;
        bool alphaFromVertex; // the diffuse material tracks the vertex colour, alpha 0x80
        int texture; // 0 none; 1 red of alpha 0x80 for colour only; 2 for colour and alpha
        uint32_t expected;
    };
    // Every case draws a 0x80000000 quad over blue. Opaque gives pure red, an alpha of 0x80 from
    // any source gives the blend 0xFF80007F, and alpha 0 is dropped, leaving the blue. "Opaque
    // again" follows a blended draw, so blend state left over from the case before would show
    // there.
    const Case cases[] = {
        { "opaque material", 1, false, 0, 0xFFFF0000 },
        { "half transparent material", 0.5f, false, 0, 0xFF80007F },
        { "opaque again", 1, false, 0, 0xFFFF0000 },
        { "transparent material, dropped by the alpha test", 0, false, 0, 0xFF0000FF },
        { "alpha from the vertex colour", 1, true, 0, 0xFF80007F },
        { "texture for colour only", 1, false, 1, 0xFFFF0000 },
        { "texture for colour and alpha", 1, false, 2, 0xFF80007F },
    };
    Painter p = Begin(4, 4);
    CanvasBlending(*p);
    // No lights: the colour is the ambient light on the material's red ambient colour.
    p->SetRenderState(D3DRS_LIGHTING, 1);
    p->SetRenderState(D3DRS_AMBIENT, 0xFFFFFFFF);
    p->SetRenderState(D3DRS_COLORVERTEX, 1);
    p->SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL);
    // Every texel is red at alpha 0x80. Case 1 takes only its colour, and ALPHAARG1 set to diffuse
    // passes the opaque material's alpha on instead.
    const TexturePtr texture = MakeTexture(*p, 2, 2, [](uint32_t, uint32_t) { return 0x80FF0000u; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        D3DMATERIAL9 material {};
        material.Ambient = { 1, 0, 0, 1 };
        material.Diffuse = { 0, 0, 0, c.materialAlpha };
        p->SetMaterial(material);
        // With COLOR1 as the diffuse source, the vertex colour's 0x80 alpha replaces the
        // material's.
        p->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, c.alphaFromVertex ? D3DMCS_COLOR1 : D3DMCS_MATERIAL);
        if (c.texture == 0) {
            // With stage 0 off, the lit colour stands: red from the ambient term.
            p->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
        } else {
            SampleTexture(*p, texture, D3DTEXF_POINT);
            if (c.texture == 1)
                p->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
        }
        p->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1, 0);
        ASSERT_EQ(p.Quad(-0.5f, -0.5f, 3.5f, 3.5f, 0.5f, 0x80000000), D3D_OK);
        EXPECT_TRUE(Near(p.ReadBack()(1, 2), c.expected, 1)) << std::hex << p.ReadBack()(1, 2);
    }
}

// A fragment the alpha test drops leaves no depth behind, whatever the driver does with the
// reference: a far quad drawn afterwards shows exactly where the near one was dropped.
TEST_F(GlDeviceTest, AlphaTestDecidesOnWholeAlphaStepsAndDroppedPixelsWriteNoDepth)
{
    struct Case {
        D3DCMPFUNC func;
        uint32_t ref;
        uint32_t alpha;
        bool kept;
    };
    // Each pair sits one step either side of the reference: GREATER 0x80 drops 0x80 but keeps
    // 0x81, and EQUAL 0x40 keeps only 0x40. The test has to compare whole 8-bit steps.
    const Case cases[] = {
        { D3DCMP_GREATEREQUAL, 1, 0x00, false },
        { D3DCMP_GREATEREQUAL, 1, 0x01, true },
        { D3DCMP_GREATER, 0x80, 0x80, false },
        { D3DCMP_GREATER, 0x80, 0x81, true },
        { D3DCMP_LESSEQUAL, 0x80, 0x80, true },
        { D3DCMP_LESSEQUAL, 0x80, 0x81, false },
        { D3DCMP_LESS, 1, 0x00, true },
        { D3DCMP_LESS, 1, 0x01, false },
        { D3DCMP_EQUAL, 0x40, 0x40, true },
        { D3DCMP_EQUAL, 0x40, 0x41, false },
    };
    Painter p = Begin(4, 4);
    p->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    p->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    p->SetRenderState(D3DRS_ZWRITEENABLE, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.func) + " " + std::to_string(c.ref) + " " + std::to_string(c.alpha));
        p->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1, 0);
        p->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
        p->SetRenderState(D3DRS_ALPHAFUNC, c.func);
        p->SetRenderState(D3DRS_ALPHAREF, c.ref);
        // The near red quad at 0.2 writes depth only if it survives the alpha test. The green quad
        // at 0.8 is then hidden by that depth, so green at (1,1) means the red fragment was
        // dropped.
        ASSERT_EQ(p.Quad(-0.5f, -0.5f, 3.5f, 3.5f, 0.2f, c.alpha << 24 | 0xFF0000u), D3D_OK);
        // The alpha test is off for the green quad so that its own alpha never decides.
        p->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
        ASSERT_EQ(p.Quad(-0.5f, -0.5f, 3.5f, 3.5f, 0.8f, 0xFF00FF00), D3D_OK);
        EXPECT_EQ(p.ReadBack()(1, 1) == 0xFF00FF00u, !c.kept);
    }
}

// Material (0.5 grey, white specular with power 0 as the canvas builds it), one white light
// with ambient 105/255, specular off: a face turned to the light gets 0.5 x 105/255 + 0.5.
TEST_F(GlDeviceTest, LightingShadesByNormalInEyeSpace)
{
    // Lit: 0.5 × 105/255 + 0.5 × 1 = 0.706, which is 180 of 255. Facing away only the ambient term
    // remains, 0.5 × 105 = 52.5, which reads as 53.
    const uint32_t kLit = Gray(180);
    const uint32_t kAmbientOnly = Gray(53);
    const uint32_t kVertexColor = 0xFF204060;
    // A half turn about Y negates x and z.
    D3DMATRIX turn = Identity(); // half a turn about Y
    turn.m[0][0] = -1;
    turn.m[2][2] = -1;
    struct Case {
        const char* name;
        bool lighting;
        D3DVECTOR normal;
        bool turned; // world and view both turned: geometry stays, the light swaps sides
        uint32_t expected;
    };
    const Case cases[] = {
        { "facing the light", true, { 0, 0, -1 }, false, kLit },
        { "facing away", true, { 0, 0, 1 }, false, kAmbientOnly },
        { "normal of length 10 is normalised", true, { 0, 0, -10 }, false, kLit },
        { "zero normal gets ambient only", true, { 0, 0, 0 }, false, kAmbientOnly },
        { "light stays in world space when the view turns", true, { 0, 0, -1 }, true, kAmbientOnly },
        { "unlit takes the vertex colour", false, { 0, 0, -1 }, false, kVertexColor },
    };
    D3DMATERIAL9 material {};
    material.Diffuse = material.Ambient = { 0.5f, 0.5f, 0.5f, 1 };
    material.Specular = { 1, 1, 1, 1 };
    D3DLIGHT9 light {};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = light.Specular = { 1, 1, 1, 1 };
    light.Ambient = { 105 / 255.0f, 105 / 255.0f, 105 / 255.0f, 1 };
    // The light travels along +z, so a normal of (0, 0, −1) faces it.
    light.Direction = { 0, 0, 1 };
    light.Range = 100;

    Painter p = Begin(4, 4);
    p->SetMaterial(material);
    // Specular is off, so the white specular material adds nothing.
    p->SetRenderState(D3DRS_SPECULARENABLE, 0);
    p->SetRenderState(D3DRS_NORMALIZENORMALS, 1);
    // Global ambient 0 leaves the light's own ambient as the only ambient term.
    p->SetRenderState(D3DRS_AMBIENT, 0);
    p->SetRenderState(D3DRS_COLORVERTEX, 1);
    p->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
    p->SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL);
    p->SetLight(0, light);
    p->LightEnable(0, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        p->SetRenderState(D3DRS_LIGHTING, c.lighting);
        // The world and view turns cancel, so the quad and its normal stay where they were in eye
        // space. The light, kept in world space, turns to the quad's back, and the face gets
        // ambient only.
        p->SetTransform(D3DTS_WORLD, c.turned ? turn : Identity());
        p->SetTransform(D3DTS_VIEW, c.turned ? turn : Identity());
        p->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
        std::vector<Vertex> v;
        for (auto [x, y] : { std::pair { -0.5f, -0.5f }, { 3.5f, -0.5f }, { 3.5f, 3.5f }, { -0.5f, 3.5f } })
            v.push_back({ x, y, 0.5f, c.normal.x, c.normal.y, c.normal.z, kVertexColor, 0, 0 });
        ASSERT_EQ(p.Draw(v, { 0, 1, 2, 0, 2, 3 }), D3D_OK);
        EXPECT_TRUE(Near(p.ReadBack()(1, 1), c.expected, 2));
    }
}

TEST_F(GlDeviceTest, LightRemovedBetweenFramesStopsShining)
{
    D3DMATERIAL9 material {};
    material.Diffuse = material.Ambient = { 0.5f, 0.5f, 0.5f, 1 };
    D3DLIGHT9 light {};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = { 1, 1, 1, 1 };
    light.Ambient = { 105 / 255.0f, 105 / 255.0f, 105 / 255.0f, 1 };
    light.Direction = { 0, 0, 1 };

    Painter p = Begin(4, 4);
    // The first scene is ended so that each frame below can begin and end its own.
    p->EndScene();
    p->SetMaterial(material);
    p->SetRenderState(D3DRS_LIGHTING, 1);
    p->SetRenderState(D3DRS_NORMALIZENORMALS, 1);
    p->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
    struct Frame {
        const char* name;
        int lights;
        uint32_t expected;
    };
    // Without any light only the global ambient (0) remains.
    const Frame frames[] = { { "with the light", 1, Gray(180) }, { "light no longer added", 0, 0xFF000000 } };
    for (const Frame& f : frames) {
        SCOPED_TRACE(f.name);
        ASSERT_EQ(p->BeginScene(), D3D_OK);
        // The second frame neither sets nor disables light 0, yet it must stay dark: lights from
        // one frame do not carry into the next.
        for (int i = 0; i < f.lights; ++i) {
            p->SetLight(uint32_t(i), light);
            p->LightEnable(uint32_t(i), 1);
        }
        p->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
        ASSERT_EQ(p.Quad(-0.5f, -0.5f, 3.5f, 3.5f, 0.5f, 0xFFFFFFFF), D3D_OK);
        ASSERT_EQ(p->EndScene(), D3D_OK);
        EXPECT_TRUE(Near(p.ReadBack()(1, 1), f.expected, 2));
    }
}

namespace {

// Arrangements of lights over a white quad, with a white material and no ambient: bit i of an
// arrangement turns on light i (0-6), a directional light facing the quad that adds 0.1 of
// white; every third arrangement also has light 7, a point light beyond its range, which only
// the lit program leaves dark.
struct LightArrangements {
    D3DMATERIAL9 material {};
    D3DLIGHT9 directional {};
    D3DLIGHT9 outOfRange {};

    LightArrangements()
    {
        material.Diffuse = { 1, 1, 1, 1 };
        directional.Type = D3DLIGHT_DIRECTIONAL;
        directional.Diffuse = { 0.1f, 0.1f, 0.1f, 1 };
        directional.Direction = { 0, 0, 1 };
        outOfRange.Type = D3DLIGHT_POINT;
        outOfRange.Diffuse = { 1, 1, 1, 1 };
        outOfRange.Position = { 0, 0, -100 };
        // A range of 1 at 100 units from the quad: the point light reaches nothing, so its white
        // diffuse never shows.
        outOfRange.Range = 1;
        outOfRange.Attenuation0 = 1;
    }

    // Ends the painter's first scene and turns lighting on with the material alone.
    void Light(Painter& p) const
    {
        // The first scene is ended so that Shade can begin one frame per arrangement.
        p->EndScene();
        p->SetMaterial(material);
        p->SetRenderState(D3DRS_LIGHTING, 1);
        p->SetRenderState(D3DRS_AMBIENT, 0);
        p->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
    }

    // Draws the quad under the lights of `arrangement` and checks its shade.
    void Shade(Painter& p, uint32_t arrangement, const std::string& trace) const
    {
        SCOPED_TRACE(trace + " " + std::to_string(arrangement));
        ASSERT_EQ(p->BeginScene(), D3D_OK);
        int shining = 0;
        // Lights 0–6 follow the arrangement's bits. Lights that are off are disabled explicitly,
        // so lights from the previous arrangement go out.
        for (uint32_t i = 0; i < 7; ++i) {
            const bool on = (arrangement >> i & 1) != 0;
            if (on)
                p->SetLight(i, directional);
            p->LightEnable(i, on ? 1 : 0);
            shining += on ? 1 : 0;
        }
        // Arrangements divisible by 3 also enable light 7, which must add nothing.
        if (arrangement % 3 == 0)
            p->SetLight(7, outOfRange);
        p->LightEnable(7, arrangement % 3 == 0 ? 1 : 0);
        p->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
        ASSERT_EQ(p.Quad(-0.5f, -0.5f, 3.5f, 3.5f, 0.5f, 0xFFFFFFFF), D3D_OK);
        ASSERT_EQ(p->EndScene(), D3D_OK);
        // Each directional light adds 0.1 of white, 25.5 levels. Arrangement 5 (bits 0 and 2)
        // gives 51, and 63 (six bits) gives 153.
        const auto level = static_cast<uint32_t>(std::lround(25.5 * shining));
        EXPECT_TRUE(Near(p.ReadBack()(1, 1), Gray(level), 2));
    }
};

} // namespace

// Each arrangement of lights shades with a program of its own; past the number kept, the
// programs are made anew and still shade every arrangement alike.
TEST_F(GlDeviceTest, EveryArrangementOfLightsShadesByTheLightsItHas)
{
    const LightArrangements lights;
    Painter p = Begin(4, 4);
    lights.Light(p);
    // Arrangements 0 to 79 cover every count of lights from 0 to 6.
    for (uint32_t arrangement = 0; arrangement < 80; ++arrangement)
        lights.Shade(p, arrangement, "arrangement");
}

// The lit programs belong to all devices at once: what one device made serves another, after
// its maker is gone too, and when the bound on their number makes them all anew every device
// goes on shading by its own lights; a device made once every other one is gone finds them
// still.
TEST_F(GlDeviceTest, LitProgramsServeEveryDeviceAndOutliveTheDeviceThatMadeThem)
{
    const LightArrangements lights;
    {
        Painter a = Begin(4, 4);
        lights.Light(a);
        {
            Painter maker = Begin(4, 4);
            lights.Light(maker);
            // The maker builds programs for arrangements 0–11 and is destroyed at the end of its
            // block.
            for (uint32_t arrangement = 0; arrangement < 12; ++arrangement)
                lights.Shade(maker, arrangement, "maker");
        }
        // Device a shades the same arrangements after the maker has gone.
        for (uint32_t arrangement = 0; arrangement < 12; ++arrangement)
            lights.Shade(a, arrangement, "after the maker went");
        // Past the bound another device makes them all anew while this one has one bound.
        Painter other = Begin(4, 4);
        lights.Light(other);
        // Arrangement 3 (lights 0 and 1, plus the out-of-range light 7) is bound on a before the
        // other device passes the bound.
        lights.Shade(a, 3, "before");
        for (uint32_t arrangement = 12; arrangement < 90; ++arrangement)
            lights.Shade(other, arrangement, "other");
        // After everything has been made anew, a still shades arrangement 3, and also 6, by its
        // own lights.
        lights.Shade(a, 3, "after");
        lights.Shade(a, 6, "after");
        lights.Shade(other, 3, "other after");
    }
    Painter later = Begin(4, 4);
    lights.Light(later);
    // Every seventh arrangement from 0 to 84, on a device made after all the others have gone.
    for (uint32_t arrangement = 0; arrangement < 90; arrangement += 7)
        lights.Shade(later, arrangement, "after every device went");
}

TEST_F(GlDeviceTest, SpotLightsFadeBetweenTheirConesAndLightsEndAtTheirRange)
{
    // A strip of one pixel row, lit per vertex at every pixel edge, under one light at
    // (20, 20) some pixels in front of it, shining straight at it: each pixel's level is
    // the light that reaches its column. Material white, no ambient, no specular.
    D3DMATERIAL9 material {};
    material.Diffuse = material.Ambient = { 1, 1, 1, 1 };
    std::vector<Vertex> strip;
    std::vector<uint16_t> indices;
    // 41 columns of two vertices, at y 19.5 and 20.5, with normals toward −z. Each column after
    // the first adds two triangles joining it to the one before, so lighting is computed at each
    // pixel edge and interpolated across the pixel.
    for (int x = 0; x <= 40; ++x) {
        for (float y : { 19.5f, 20.5f })
            strip.push_back({ float(x) - 0.5f, y, 0.5f, 0, 0, -1, 0xFFFFFFFF, 0, 0 });
        if (x > 0) {
            const auto a = uint16_t(2 * x - 2), b = uint16_t(a + 1), c = uint16_t(a + 2), d = uint16_t(a + 3);
            indices.insert(indices.end(), { a, c, d, a, d, b });
        }
    }
    struct Sample {
        int dx;
        int level;
    };
    struct Case {
        const char* name;
        D3DLIGHT9 light;
        std::vector<Sample> samples;
    };
    D3DLIGHT9 spot {};
    spot.Type = D3DLIGHT_SPOT;
    spot.Diffuse = { 1, 1, 1, 1 };
    // 20 units in front of the strip, which lies at z 0.5.
    spot.Position = { 20, 20, -19.5f };
    spot.Direction = { 0, 0, 1 };
    spot.Range = 100;
    spot.Attenuation0 = 1;
    // Theta and Phi are full cone angles, so the inner cone's half angle is 0.25 and the outer
    // one's is 0.5. Falloff 1 makes the fade between them linear in the cosine.
    spot.Theta = 0.5f;
    spot.Phi = 1.0f;
    spot.Falloff = 1;
    // 20 pixels away the inner cone ends 5.1 pixels from the axis, the outer one 10.9: a
    // pixel's level is cos a (Lambert) times (cos a - cos 0.5) / (cos 0.25 - cos 0.5) between.
    const auto spotLevel = [](int dx) {
        // c is the cosine of the angle between the axis and the ray to column dx, with the light
        // 20 away.
        const double c = 20 / std::sqrt(dx * dx + 400.0);
        const double inner = std::cos(0.25), outer = std::cos(0.5);
        const double cone = c >= inner ? 1 : c <= outer ? 0 : (c - outer) / (inner - outer);
        // For dx 7, c = 20 / √449 = 0.944, the cone factor is (0.944 − 0.878) / (0.969 − 0.878) =
        // 0.726, and 255 × 0.944 × 0.726 ≈ 175. For dx 9 it comes to about 87.
        return int(std::lround(255 * c * cone));
    };
    D3DLIGHT9 point = spot;
    point.Type = D3DLIGHT_POINT;
    // 5 units from the strip. At dx 4 the distance is √41 = 6.40, inside the range; Attenuation0
    // of 1 leaves no falloff by distance, and Lambert's 5 / 6.40 = 0.781 gives 199.
    point.Position = { 20, 20, -4.5f };
    point.Range = 8; // reaches 6.2 pixels from the axis on the strip, 5 pixels away
    const Case cases[] = {
        { "spot light", spot,
            { { 0, 255 }, { 3, spotLevel(3) }, { 7, spotLevel(7) }, { -8, spotLevel(8) }, { 9, spotLevel(9) },
                { 13, 0 }, { -15, 0 } } },
        { "point light", point, { { 0, 255 }, { 4, 199 }, { -4, 199 }, { 8, 0 }, { -9, 0 }, { 15, 0 } } },
    };
    // The soft edge itself: fully lit inside, dark outside, neither between.
    EXPECT_GT(spotLevel(7), 120);
    EXPECT_LT(spotLevel(9), 120);

    // 41 by 41 puts the light's axis on pixel (20,20), and the strip lies on row 20.
    Painter p = Begin(41, 41);
    p->SetMaterial(material);
    p->SetRenderState(D3DRS_LIGHTING, 1);
    p->SetRenderState(D3DRS_SPECULARENABLE, 0);
    p->SetRenderState(D3DRS_NORMALIZENORMALS, 1);
    p->SetRenderState(D3DRS_AMBIENT, 0);
    p->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
    p->SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        p->SetLight(0, c.light);
        p->LightEnable(0, 1);
        p->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
        ASSERT_EQ(p.Draw(strip, indices), D3D_OK);
        const Image frame = p.ReadBack();
        for (const Sample& s : c.samples)
            EXPECT_TRUE(Near(frame(uint32_t(20 + s.dx), 20), Gray(uint32_t(s.level)), 5)) << "at " << s.dx;
    }
}

TEST_F(GlDeviceTest, PointAndLinearFilteringOfAStretchedTexture)
{
    struct Case {
        D3DTEXTUREFILTERTYPE filter;
        uint32_t x;
        uint32_t expected;
        int tolerance;
    };
    // Two texels, black then white, stretched over eight pixels. Pixel 3 samples u = 3.5/8 =
    // 0.4375 and pixel 4 samples 0.5625, either side of the border. Linear filtering weighs white
    // by 2u − 0.5: 0.375 gives 96 and 0.625 gives 159.
    const Case cases[] = {
        { D3DTEXF_POINT, 3, Gray(0), 0 },
        { D3DTEXF_POINT, 4, Gray(255), 0 },
        { D3DTEXF_LINEAR, 3, Gray(96), 3 },
        { D3DTEXF_LINEAR, 4, Gray(159), 3 },
    };
    Painter p = Begin(8, 2);
    TexturePtr texture
        = MakeTexture(*p, 2, 1, [](uint32_t x, uint32_t) { return x ? 0xFFFFFFFFu : 0xFF000000u; });
    for (const Case& c : cases) {
        SCOPED_TRACE(
            std::string(c.filter == D3DTEXF_POINT ? "point" : "linear") + " at x " + std::to_string(c.x));
        SampleTexture(*p, texture, c.filter);
        // The quad covers both rows; only row 0 is read.
        ASSERT_EQ(p.Quad(-0.5f, -0.5f, 7.5f, 1.5f, 0.5f, 0xFFFFFFFF), D3D_OK);
        EXPECT_TRUE(Near(p.ReadBack()(c.x, 0), c.expected, c.tolerance));
    }
}

TEST_F(GlDeviceTest, TextureTransformOfTwoDimensionalCoordinates)
{
    struct Case {
        const char* name;
        uint32_t flags;
        float scaleU, offsetU;
        const char* pattern; // B black, W white, one letter per column
    };
    // Scale 2 maps u to 2u, and wrapping shows the texel pair twice. The offset goes in the third
    // row because two-dimensional coordinates are transformed as (u, v, 1), so 0.5 is added: pixel
    // 4's u of 0.5625 becomes 1.0625 and wraps back to black. DISABLE ignores the matrix even
    // though its scale is 2.
    const Case cases[] = {
        { "disabled", D3DTTFF_DISABLE, 2, 0, "BBBBWWWW" },
        { "tiled twice", D3DTTFF_COUNT2, 2, 0, "BBWWBBWW" },
        { "moved by half (third row)", D3DTTFF_COUNT2, 1, 0.5f, "WWWWBBBB" },
    };
    Painter p = Begin(8, 1);
    TexturePtr texture
        = MakeTexture(*p, 2, 1, [](uint32_t x, uint32_t) { return x ? 0xFFFFFFFFu : 0xFF000000u; });
    SampleTexture(*p, texture, D3DTEXF_POINT);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        D3DMATRIX m = Identity();
        m.m[0][0] = c.scaleU;
        m.m[2][0] = c.offsetU;
        p->SetTransform(D3DTS_TEXTURE0, m);
        p->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, c.flags);
        ASSERT_EQ(p.Quad(-0.5f, -0.5f, 7.5f, 0.5f, 0.5f, 0xFFFFFFFF), D3D_OK);
        Image image = p.ReadBack();
        std::string pattern;
        for (uint32_t x = 0; x < 8; ++x)
            pattern += image(x, 0) == 0xFFFFFFFFu ? 'W' : image(x, 0) == 0xFF000000u ? 'B' : '?';
        EXPECT_EQ(pattern, c.pattern);
    }
}

TEST_F(GlDeviceTest, ModulateMultipliesTextureByVertexColour)
{
    Painter p = Begin(2, 2);
    // A white texel times the vertex colour leaves the vertex colour.
    TexturePtr texture = MakeTexture(*p, 1, 1, [](uint32_t, uint32_t) { return 0xFFFFFFFFu; });
    p->SetTexture(0, texture);
    p->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    p->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    p->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    p->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    p->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    p->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    ASSERT_EQ(p.Quad(-0.5f, -0.5f, 1.5f, 1.5f, 0.5f, 0xFF336699), D3D_OK);
    EXPECT_TRUE(Near(p.ReadBack()(0, 0), 0xFF336699, 1));
    // Selecting the diffuse colour ignores the bound texture.
    p->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    p->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    // A black texture is bound, so any sampling would show; SELECTARG2 must take the diffuse
    // colour alone.
    MakeTexture(*p, 1, 1, [](uint32_t, uint32_t) { return 0xFF000000u; }).swap(texture);
    p->SetTexture(0, texture);
    ASSERT_EQ(p.Quad(-0.5f, -0.5f, 1.5f, 1.5f, 0.5f, 0xFF996633), D3D_OK);
    EXPECT_TRUE(Near(p.ReadBack()(0, 0), 0xFF996633, 1));
}

TEST_F(GlDeviceTest, SecondStageWeighsTheColourByTheDiffuseAlpha)
{
    // Stage 1 takes what stage 0 gave times the diffuse alpha in every colour channel, and
    // passes stage 0's alpha on; off, or with stage 0 off, it changes nothing. Written without
    // blending, the fragment is the pixel (within its alpha as read back).
    struct Case {
        const char* name;
        bool secondStage;
        bool firstStage;
        uint32_t expected;
    };
    const Case cases[] = {
        { "weighed", true, true, 0x80806432 },
        { "stage 1 off", false, true, 0x80808064 },
        { "stage 0 off", true, false, 0x80808064 },
    };
    Painter p = Begin(2, 2);
    // With blending off the fragment is written as it is.
    p->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TexturePtr texture = MakeTexture(*p, 1, 1, [](uint32_t, uint32_t) { return 0xFFFFFFFFu; });
        p->SetTexture(0, texture);
        p->SetTextureStageState(0, D3DTSS_COLOROP, c.firstStage ? D3DTOP_MODULATE : D3DTOP_DISABLE);
        p->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        p->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        p->SetTextureStageState(0, D3DTSS_ALPHAOP, c.firstStage ? D3DTOP_MODULATE : D3DTOP_DISABLE);
        p->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        p->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        p->SetTextureStageState(1, D3DTSS_COLOROP, c.secondStage ? D3DTOP_MODULATE : D3DTOP_DISABLE);
        p->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
        p->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_DIFFUSE | D3DTA_ALPHAREPLICATE);
        p->SetTextureStageState(1, D3DTSS_ALPHAOP, c.secondStage ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE);
        p->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
        // Stage 0 gives FF, C8, 64 at alpha 0x80, and stage 1 scales each channel by 0x80/255 ≈
        // 0.502, giving 0x80, 0x64, 0x32. Unweighed, the read limits FF, C8, 64 to the alpha,
        // giving 0x80, 0x80, 0x64. With stage 0 disabled, the later stages do nothing either.
        ASSERT_EQ(p.Quad(-0.5f, -0.5f, 1.5f, 1.5f, 0.5f, 0x80FFC864), D3D_OK);
        EXPECT_TRUE(Near(p.ReadBack()(0, 0), c.expected, 1)) << std::hex << p.ReadBack()(0, 0);
    }
    // A texture made and drawn after stage 1 ran reaches stage 0: stage 1's unit is not left
    // the one that textures are bound on.
    p->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    TexturePtr green = MakeTexture(*p, 1, 1, [](uint32_t, uint32_t) { return 0xFF00FF00u; });
    SampleTexture(*p, green, D3DTEXF_POINT);
    ASSERT_EQ(p.Quad(-0.5f, -0.5f, 1.5f, 1.5f, 0.5f, 0xFFFFFFFF), D3D_OK);
    EXPECT_EQ(p.ReadBack()(0, 0), 0xFF00FF00u);
}

// A ring drawn as the extrusion draws its caps: each contour fanned from its first point into
// the stencil buffer with INVERT, then a cover quad where the stencil is not 0.
TEST_F(GlDeviceTest, StencilEvenOddFillLeavesHolesOpen)
{
    using Contour = std::vector<std::pair<float, float>>;
    // The four corners in the chosen direction, closed by repeating the first.
    auto square = [](float x0, float y0, float x1, float y1, bool clockwise) {
        Contour c = clockwise ? Contour { { x0, y0 }, { x1, y0 }, { x1, y1 }, { x0, y1 } }
                              : Contour { { x0, y0 }, { x0, y1 }, { x1, y1 }, { x1, y0 } };
        c.push_back(c.front());
        return c;
    };
    struct Probe {
        uint32_t x, y;
        bool painted;
    };
    struct Case {
        const char* name;
        std::vector<Contour> contours;
        std::vector<Probe> probes;
    };
    // (6,6) and (24,16) lie in the ring, (16,16) in the hole, and (1,1) outside everything.
    const std::vector<Probe> ringProbes { { 6, 6, true }, { 24, 16, true }, { 16, 16, false },
        { 1, 1, false } };
    const Case cases[] = {
        { "ring, contours running the same way", { square(4, 4, 28, 28, true), square(12, 12, 20, 20, true) },
            ringProbes },
        { "ring, hole running the other way", { square(4, 4, 28, 28, true), square(12, 12, 20, 20, false) },
            ringProbes },
        { "overlapping squares cancel where they overlap",
            { square(2, 2, 18, 18, true), square(10, 10, 26, 26, true) },
            { { 4, 4, true }, { 22, 22, true }, { 14, 14, false }, { 28, 4, false } } },
    };
    Painter p = Begin(32, 32);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Vertex> vertices;
        std::vector<uint16_t> indices;
        for (const Contour& contour : c.contours) {
            auto start = uint16_t(vertices.size());
            for (auto [x, y] : contour)
                vertices.push_back(At(x, y, 0.5f, 0xFFFFFFFF));
            // Each triangle (start, i+1, i) shares the contour's first point; the closing point
            // makes the last triangle empty.
            for (size_t i = 0; i + 1 < contour.size(); ++i)
                indices.insert(indices.end(), { start, uint16_t(start + i + 1), uint16_t(start + i) });
        }
        p->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000, 1, 0);
        p->SetRenderState(D3DRS_STENCILENABLE, 1);
        p->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
        // INVERT flips the stencil at each covering triangle. A pixel ends non-zero exactly when
        // the fans cover it an odd number of times: inside the outer square but not the hole,
        // whichever way the hole runs.
        p->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_INVERT);
        p->SetRenderState(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
        p->SetRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
        p->SetRenderState(D3DRS_STENCILMASK, 0xFFFFFFFF);
        // Colour and depth writes stay off while the stencil is built.
        p->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
        p->SetRenderState(D3DRS_ZWRITEENABLE, 0);
        ASSERT_EQ(p.Draw(vertices, indices), D3D_OK);
        p->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
        p->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_NOTEQUAL);
        p->SetRenderState(D3DRS_STENCILREF, 0);
        p->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
        p->SetRenderState(D3DRS_ZWRITEENABLE, 1);
        // The cover quad spans every pixel, and only those with stencil not 0 turn red.
        ASSERT_EQ(p.Quad(0, 0, 32, 32, 0.5f, 0xFFFF0000), D3D_OK);
        p->SetRenderState(D3DRS_STENCILENABLE, 0);
        Image image = p.ReadBack();
        for (const Probe& probe : c.probes)
            EXPECT_EQ(image(probe.x, probe.y), probe.painted ? 0xFFFF0000u : 0xFF000000u)
                << "at " << probe.x << ", " << probe.y;
    }
}

TEST_F(GlDeviceTest, MultisamplingSmoothsAnEdge)
{
    uint32_t quality = 0;
    // Without 4-sample targets there is nothing to compare, so the test is skipped.
    if (m_system->CheckDeviceMultiSampleType(
            D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, D3DFMT_A8R8G8B8, -1, D3DMULTISAMPLE_4_SAMPLES, &quality)
        != D3D_OK)
        GTEST_SKIP() << "this driver offers no 4-sample render targets";
    for (D3DMULTISAMPLE_TYPE samples : { D3DMULTISAMPLE_NONE, D3DMULTISAMPLE_4_SAMPLES }) {
        SCOPED_TRACE(samples == D3DMULTISAMPLE_NONE ? "single sample" : "4 samples");
        Painter p = Begin(16, 16, samples);
        p->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
        // The edge from (16,0) to (0,13) crosses pixels at a slant, so partly covered pixels can
        // only come from multisampling.
        ASSERT_EQ(
            p.Draw({ At(0, 0, 0.5f, 0xFFFFFFFF), At(16, 0, 0.5f, 0xFFFFFFFF), At(0, 13, 0.5f, 0xFFFFFFFF) },
                { 0, 1, 2 }),
            D3D_OK);
        p->EndScene();
        // Presenting resolves the samples into the front buffer that is read below.
        ASSERT_EQ(p->PresentEx(nullptr, nullptr, nullptr, nullptr, 0), D3D_OK);
        const FrontBuffer& front = p->GetFrontBuffer();
        ASSERT_EQ(front.Pixels.size(), 256u);
        int partial = 0;
        for (uint32_t pixel : front.Pixels) {
            uint32_t red = (pixel >> 16) & 0xFF;
            // A pixel counts as partial when its red channel is neither 0 nor 255.
            partial += red > 0 && red < 255;
        }
        if (samples == D3DMULTISAMPLE_NONE)
            EXPECT_EQ(partial, 0);
        else
            EXPECT_GT(partial, 4);
        // The resolved back buffer reads back the same frame.
        Image image = p.ReadBack();
        EXPECT_EQ(image.Pixels, front.Pixels);
    }
}

TEST_F(GlDeviceTest, MultisampleCheckReportsWhatDevicesGet)
{
    for (D3DMULTISAMPLE_TYPE type : { D3DMULTISAMPLE_2_SAMPLES, D3DMULTISAMPLE_4_SAMPLES,
             D3DMULTISAMPLE_8_SAMPLES, D3DMULTISAMPLE_16_SAMPLES }) {
        SCOPED_TRACE(std::to_string(type) + " samples");
        bool offered = m_system->CheckDeviceMultiSampleType(
                           D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, D3DFMT_A8R8G8B8, -1, type, nullptr)
            == D3D_OK;
        D3DPRESENT_PARAMETERS p = Parameters(8, 8, type);
        DevicePtr device;
        // A device and a render target with each sample count must be made exactly when the check
        // offered that count; NONE must be offered.
        HRESULT created = m_system->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr, 0, p, device);
        EXPECT_EQ(Succeeded(created), offered);
        SurfacePtr target;
        if (device) {
            EXPECT_EQ(
                Succeeded(device->CreateRenderTarget(8, 8, D3DFMT_A8R8G8B8, type, 0, 0, target)), offered);
        }
    }
    EXPECT_EQ(m_system->CheckDeviceMultiSampleType(
                  D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, D3DFMT_A8R8G8B8, -1, D3DMULTISAMPLE_NONE, nullptr),
        D3D_OK);
}

TEST_F(GlDeviceTest, MaximumTextureWidthIsCappedForCallers)
{
    D3DCAPS9 caps {};
    ASSERT_EQ(m_system->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, caps), D3D_OK);
    // Without options the reported width is 2048, and hardware transform and lighting is
    // announced.
    EXPECT_EQ(caps.MaxTextureWidth, 2048u);
    EXPECT_NE(caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT, 0u);

    struct Case {
        uint32_t cap;
        uint32_t expected;
    };
    for (Case c : { Case { 512, 512 }, Case { 64, 64 } }) {
        SCOPED_TRACE("cap " + std::to_string(c.cap));
        // A runtime made with a cap reports that cap for both width and height.
        RuntimePtr runtime = CreateGlRuntime({ c.cap });
        SystemPtr system = runtime->Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_TRUE(system);
        ASSERT_EQ(system->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, caps), D3D_OK);
        EXPECT_EQ(caps.MaxTextureWidth, c.expected);
        EXPECT_EQ(caps.MaxTextureHeight, c.expected);
    }
    // The cap is advice for texture builders: larger textures are still made when the
    // driver can hold them.
    DevicePtr device = MakeDevice(4, 4);
    TexturePtr wide;
    EXPECT_EQ(
        device->CreateTexture(4096, 1, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, wide), D3D_OK);
}

TEST_F(GlDeviceTest, PlainSystemRefusesExtendedCalls)
{
    SystemPtr plain = m_runtime->Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_TRUE(plain);
    D3DPRESENT_PARAMETERS p = Parameters(4, 4);
    DevicePtr device;
    // A system from Direct3DCreate9 refuses CreateDeviceEx and leaves the pointer empty. Its
    // devices refuse CheckDeviceState and ResetEx, while TestCooperativeLevel and Reset work.
    EXPECT_EQ(plain->CreateDeviceEx(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr, 0, p, nullptr, device),
        D3DERR_INVALIDCALL);
    EXPECT_FALSE(device);
    ASSERT_EQ(plain->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr, 0, p, device), D3D_OK);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
    EXPECT_EQ(device->CheckDeviceState(nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->ResetEx(p, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->Reset(p), D3D_OK);
    // A plain device made on the extended system answers both.
    DevicePtr onExtended;
    ASSERT_EQ(m_system->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr, 0, p, onExtended), D3D_OK);
    EXPECT_EQ(onExtended->CheckDeviceState(nullptr), D3D_OK);
    EXPECT_EQ(onExtended->ResetEx(p, nullptr), D3D_OK);
    // A version number other than D3D_SDK_VERSION yields no system at all.
    EXPECT_EQ(m_runtime->Direct3DCreate9(12345), nullptr);
}

TEST_F(GlDeviceTest, StateBlockRecordsWithoutExecutingAndApplyReplays)
{
    Painter p = Begin(2, 2);
    ASSERT_EQ(p->BeginStateBlock(), D3D_OK);
    // Starting a second recording while one is open is refused.
    EXPECT_EQ(p->BeginStateBlock(), D3DERR_INVALIDCALL);
    p->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
    StateBlockPtr block;
    ASSERT_EQ(p->EndStateBlock(block), D3D_OK);
    ASSERT_TRUE(block);
    // Recording did not apply the state, so the red quad still writes. After Apply colour writes
    // are off, and the green quad leaves the red in place.
    ASSERT_EQ(p.Quad(-0.5f, -0.5f, 1.5f, 1.5f, 0.5f, 0xFFFF0000), D3D_OK);
    EXPECT_EQ(p.ReadBack()(0, 0), 0xFFFF0000u);
    ASSERT_EQ(block->Apply(), D3D_OK);
    ASSERT_EQ(p.Quad(-0.5f, -0.5f, 1.5f, 1.5f, 0.5f, 0xFF00FF00), D3D_OK);
    EXPECT_EQ(p.ReadBack()(0, 0), 0xFFFF0000u);
}

TEST_F(GlDeviceTest, ProjectionRecordedInABlockGetsTheFixesWhenApplied)
{
    // A block recorded for one target size and applied on it maps texels exactly, so the
    // half-pixel move is added at upload, not captured at recording.
    Painter p = Begin(6, 6);
    ASSERT_EQ(p->BeginStateBlock(), D3D_OK);
    p->SetTransform(D3DTS_PROJECTION, PixelProjection(6, 6));
    StateBlockPtr block;
    ASSERT_EQ(p->EndStateBlock(block), D3D_OK);
    // The identity set after recording must be replaced by the block's projection when the block
    // is applied.
    p->SetTransform(D3DTS_PROJECTION, Identity());
    block->Apply();
    // Channels 40 apart for x and y up to 5, so a shift by one pixel gives a wrong value.
    auto texel = [](uint32_t x, uint32_t y) { return 0xFF000000u | (x * 40) << 16 | (y * 40) << 8; };
    TexturePtr texture = MakeTexture(*p, 6, 6, texel);
    SampleTexture(*p, texture, D3DTEXF_POINT);
    ASSERT_EQ(p.Quad(-0.5f, -0.5f, 5.5f, 5.5f, 0.5f, 0xFFFFFFFF), D3D_OK);
    Image image = p.ReadBack();
    for (uint32_t y = 0; y < 6; ++y)
        for (uint32_t x = 0; x < 6; ++x)
            ASSERT_EQ(image(x, y), texel(x, y)) << x << ", " << y;
}

TEST_F(GlDeviceTest, PresentHandsTheFrameToTheWindowLayer)
{
    int frames = 0;
    WindowHandle seen = nullptr;
    uint32_t firstPixel = 0;
    // The handler counts frames and keeps the last window and first pixel it was given.
    SetPresentHandler([&](WindowHandle window, const FrontBuffer& frame) {
        ++frames;
        seen = window;
        firstPixel = frame.Pixels.empty() ? 0 : frame.Pixels[0];
    });
    int window = 0;
    D3DPRESENT_PARAMETERS parameters = Parameters(4, 2);
    // The window is the address of a local int, used only as a handle to compare.
    parameters.hDeviceWindow = &window;
    DevicePtr device;
    ASSERT_EQ(
        m_system->CreateDeviceEx(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &window, 0, parameters, nullptr, device),
        D3D_OK);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030, 1, 0);
    EXPECT_EQ(device->PresentEx(nullptr, nullptr, nullptr, nullptr, 0), D3D_OK);
    int other = 0;
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF405060, 1, 0);
    // Present's third argument overrides the device window, so the handler's last window is
    // `other`.
    EXPECT_EQ(device->Present(nullptr, nullptr, &other, nullptr), D3D_OK);
    SetPresentHandler(nullptr);
    EXPECT_EQ(frames, 2);
    EXPECT_EQ(seen, &other);
    EXPECT_EQ(firstPixel, 0xFF405060u);
    const FrontBuffer& front = device->GetFrontBuffer();
    EXPECT_EQ(front.Width, 4);
    EXPECT_EQ(front.Height, 2);
    // The front buffer keeps the last presented frame.
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFF, 1, 0);
    // Pixel 7 is the last of a 4 by 2 frame; the front buffer keeps the presented colour though
    // the back buffer has been cleared white since.
    EXPECT_EQ(front.Pixels[7], 0xFF405060u);
}

TEST_F(GlDeviceTest, DevicesKeepTheirOwnStateAndResources)
{
    Painter a = Begin(2, 2);
    Painter b = Begin(2, 2);
    a->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1, 0);
    b->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1, 0);
    // a's write mask does not reach b: b's red quad is drawn, while a keeps its blue clear.
    a->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
    ASSERT_EQ(b.Quad(-0.5f, -0.5f, 1.5f, 1.5f, 0.5f, 0xFFFF0000), D3D_OK);
    EXPECT_EQ(a.ReadBack()(0, 0), 0xFF0000FFu);
    EXPECT_EQ(b.ReadBack()(0, 0), 0xFFFF0000u);
    // Another device's objects are refused.
    TexturePtr texture;
    ASSERT_EQ(a->CreateTexture(2, 2, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, texture), D3D_OK);
    // A texture from a cannot be set on b, and b cannot read its back buffer into a's surface.
    EXPECT_EQ(b->SetTexture(0, texture), D3DERR_INVALIDCALL);
    SurfacePtr surface;
    ASSERT_EQ(a->CreateOffscreenPlainSurface(2, 2, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, surface), D3D_OK);
    SurfacePtr back;
    ASSERT_EQ(b->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, back), D3D_OK);
    EXPECT_EQ(b->GetRenderTargetData(back, surface), D3DERR_INVALIDCALL);
}

TEST_F(GlDeviceTest, ResourcesOutliveTheirDevice)
{
    TexturePtr texture;
    VertexBufferPtr buffer;
    SurfacePtr back;
    {
        DevicePtr device = MakeDevice(2, 2);
        ASSERT_EQ(device->CreateTexture(2, 2, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, texture),
            D3D_OK);
        ASSERT_EQ(device->CreateVertexBuffer(72, D3DUSAGE_DYNAMIC, 0, D3DPOOL_DEFAULT, buffer), D3D_OK);
        ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, back), D3D_OK);
    }
    // The device was released at the end of the block; the texture and buffer still lock and
    // unlock, and releasing all three afterwards must go through.
    D3DLOCKED_RECT locked {};
    EXPECT_EQ(texture->LockRect(0, locked, nullptr, 0), D3D_OK);
    EXPECT_EQ(texture->UnlockRect(0), D3D_OK);
    void* data = nullptr;
    EXPECT_EQ(buffer->Lock(0, 0, &data, 0), D3D_OK);
    EXPECT_EQ(buffer->Unlock(), D3D_OK);
    texture.reset();
    buffer.reset();
    back.reset();
}

TEST_F(GlDeviceTest, TextureLockWithoutDiscardKeepsItsPixels)
{
    DevicePtr device = MakeDevice(2, 2);
    auto texel = [](uint32_t x, uint32_t y) { return 0x80000000u | x << 16 | y << 8 | 0x7F; };
    TexturePtr texture = MakeTexture(*device, 3, 2, texel);
    D3DLOCKED_RECT locked {};
    RECT part { 1, 1, 3, 2 };
    // The rectangle {1,1,3,2} covers texels (1,1) and (2,1). pBits points at the first, and the
    // second is the next four bytes.
    ASSERT_EQ(texture->LockRect(0, locked, &part, 0), D3D_OK);
    uint32_t value;
    std::memcpy(&value, locked.pBits, 4);
    // Without DISCARD the lock shows the pixels MakeTexture uploaded.
    EXPECT_EQ(value, texel(1, 1));
    std::memcpy(&value, static_cast<uint8_t*>(locked.pBits) + 4, 4);
    EXPECT_EQ(value, texel(2, 1));
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
}

TEST_F(GlDeviceTest, DiscardingLockOfAPartUploadsOnlyThatPart)
{
    DevicePtr device = MakeDevice(2, 2);
    auto texel = [](uint32_t x, uint32_t y) { return 0x80000000u | x << 16 | y << 8 | 0x7F; };
    TexturePtr texture = MakeTexture(*device, 3, 2, texel);
    D3DLOCKED_RECT locked {};
    RECT part { 1, 1, 3, 2 };
    // Only the locked part is written here; the rest of the texture must keep what MakeTexture
    // wrote.
    ASSERT_EQ(texture->LockRect(0, locked, &part, D3DLOCK_DISCARD), D3D_OK);
    const uint32_t values[2] = { 0xFF112233u, 0xFF445566u };
    std::memcpy(locked.pBits, values, sizeof values);
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);

    // A whole lock without DISCARD shows the two new values inside the part and the old texels
    // beside and above it.
    ASSERT_EQ(texture->LockRect(0, locked, nullptr, 0), D3D_OK);
    const auto at = [&](int x, int y) {
        uint32_t value;
        std::memcpy(&value, static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, 4);
        return value;
    };
    EXPECT_EQ(at(1, 1), values[0]);
    EXPECT_EQ(at(2, 1), values[1]);
    EXPECT_EQ(at(0, 1), texel(0, 1));
    EXPECT_EQ(at(2, 0), texel(2, 0));
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
}

// The driver loaded and probed ahead on a thread of its own serves the first system of a
// runtime with the same options: its context, taken by the first device, draws on this thread.
// Other systems probe for themselves. A child process, as the prepared probe is once per
// process.
TEST(GlRuntime, TheDriverPreparedAheadServesTheFirstSystemAndItsDeviceDrawsHere)
{
    ForceSoftwareRendering();
    // In the parent, a system that cannot be made counts as no display.
    if (!CreateGlRuntime()->Direct3DCreate9(D3D_SDK_VERSION))
        GF_MISSING_DISPLAY("No EGL display or OpenGL context here: the OpenGL device cannot be tested");
    // The threadsafe style runs the child as a new run of the test binary rather than a bare fork,
    // so the child starts with nothing prepared in that process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // Draws one cleared frame through a device of `system`: its centre pixel, or 0.
            const auto clearedPixel = [](const SystemPtr& system, uint32_t color) -> uint32_t {
                // Every step that fails returns 0, which none of the cleared colours here equals.
                D3DPRESENT_PARAMETERS p = Parameters(16, 16, D3DMULTISAMPLE_NONE);
                DevicePtr device;
                if (!system
                    || Failed(system->CreateDeviceEx(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr,
                        D3DCREATE_HARDWARE_VERTEXPROCESSING, p, nullptr, device))
                    || !device)
                    return 0;
                Painter painter(device);
                if (Failed(painter->BeginScene())
                    || Failed(painter->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, color, 1, 0)))
                    return 0;
                const Image image = painter.ReadBack();
                // A 16 by 16 frame has 256 pixels; any other size counts as failure.
                return image.Pixels.size() == 256 ? image(8, 8) : 0;
            };
            const auto widthOf = [](const SystemPtr& system) {
                D3DCAPS9 caps {};
                // Without a system or its caps the width is 0, which no check here accepts.
                return system && Succeeded(system->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, caps))
                    ? caps.MaxTextureWidth
                    : 0u;
            };
            GlRuntimeOptions small;
            small.MaxTextureWidthCap = 256;
            PrepareGlRuntime(small);
            PrepareGlRuntime(); // only the first call starts anything
            SystemPtr prepared;
            const bool made = Succeeded(CreateGlRuntime(small)->Direct3DCreate9Ex(kCreateEx, prepared));
            int fault = 0;
            if (!made || clearedPixel(prepared, 0xFF336699) != 0xFF336699u)
                fault |= 1;
            if (widthOf(prepared) != 256)
                fault |= 2;
            // Nothing is left to take: a second system of those options probes again, and one of
            // other options never took the prepared probe.
            SystemPtr again;
            (void)CreateGlRuntime(small)->Direct3DCreate9Ex(kCreateEx, again);
            if (clearedPixel(again, 0xFF996633) != 0xFF996633u || widthOf(again) != 256)
                fault |= 4;
            SystemPtr other;
            (void)CreateGlRuntime()->Direct3DCreate9Ex(kCreateEx, other);
            if (clearedPixel(other, 0xFF112233) != 0xFF112233u || widthOf(other) <= 256)
                fault |= 8;
            std::_Exit(fault);
        },
        ::testing::ExitedWithCode(0), "");
}

// The device layer must leave callers without a system, not crash, when there is no EGL
// display at all. A child process that points the EGL loader at no driver shows it.
TEST(GlRuntime, NoEglDisplayMeansNoSystem)
{
    // The EGL variable is changed only inside the child, so later tests in this process still find
    // the driver; the child reports through its exit code alone.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("__EGL_VENDOR_LIBRARY_FILENAMES", "/nonexistent/no-driver.json", 1);
            RuntimePtr runtime = CreateGlRuntime();
            SystemPtr system;
            bool none = runtime->Direct3DCreate9(D3D_SDK_VERSION) == nullptr
                && runtime->Direct3DCreate9Ex(D3D_SDK_VERSION, system) == D3DERR_NOTAVAILABLE && !system;
            std::_Exit(none ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
