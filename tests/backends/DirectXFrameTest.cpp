/*
 * Checks how a DirectX canvas over the recording device sets up its render-state presets, its
 * projection, view and world matrices, its lights and its frames. It also checks how the canvas
 * reads back and hands out the pixels it rendered. A fixture starts a recording runtime, with or
 * without the extended creation export, and returns its recorder. Each test makes window or bitmap
 * canvases and drives them through beginning and ending scenes. Checks read the device state the
 * recorder keeps, its recorded call lines and copied pixels, while scripted answers make calls
 * report lost devices or failures.
 */
#include "backends/DirectXModule.h"
#include "backends/ThvDirectXCanvas.h"
#include "scene3d/ThvBitmap.h"
#include "scene3d/ThvLight.h"
#include "scene3d/ThvPosition.h"

#include "tests/backends/BackendTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace backendtest;

namespace {

bool SameMatrix(const D3DMATRIX& a, const D3DMATRIX& b)
{
    // Compares the raw bytes of the 16 floats, so only bit-identical matrices match; 0 and -0, for
    // instance, differ.
    return std::memcmp(a.m, b.m, sizeof a.m) == 0;
}

// Presets and the frame cycle over the recording device.
class DirectXFrameTest : public ::testing::Test {
protected:
    // The extended flag overrides whatever the options held, so callers pass only their other
    // settings. With false, the canvas takes the plain path seen in the tests:
    // TestCooperativeLevel, Reset and Present in place of CheckDeviceState, ResetEx and PresentEx.
    Recorder& Start(bool extended = true, RecordingOptions options = {})
    {
        options.ExportsDirect3DCreate9Ex = extended;
        m_runtime = StartRecording(options);
        return m_runtime->GetRecorder();
    }

    // Declared before the runtime, so it is built before the runtime and destroyed after it.
    ModuleGuard m_guard;
    std::shared_ptr<RecordingRuntime> m_runtime;
};

// A light of the frame, freed with the test.
struct Light {
    // The position defaults to the origin, which suits the directional light that has no position
    // of its own.
    explicit Light(ThvLightType type, ThvPoint position = {})
        : object(new ThvLight(nullptr))
    {
        object->SetLightType(type);
        object->GetPosition()->SetPoint(position);
    }
    rtl::TOwned<ThvLight> object;
};

} // namespace

TEST_F(DirectXFrameTest, PresetsAreRecordedWithoutEffectAndApplyWhatTheySet)
{
    Start();
    const ThvMatrix view = FrontView();
    // rs(s) builds a reader of one render state from a device state; state(s, v) below wraps it
    // into a check that the state equals v.
    const auto rs
        = [](D3DRENDERSTATETYPE s) { return [s](const DeviceState& d) { return d.RenderState(s); }; };
    struct Case {
        ThvRenderState preset;
        std::function<bool(const DeviceState&, ThvDirectXCanvas&)> applied;
        bool differsFromDefault;
    };
    const auto state = [&](D3DRENDERSTATETYPE s, uint32_t v) {
        return [rs, s, v](const DeviceState& d, ThvDirectXCanvas&) { return rs(s)(d) == v; };
    };
    // Stage 0 as given; stage 1 weighing the colour by the diffuse alpha for the modulating
    // preset, off otherwise; the blend taking a textured preset's colour as premultiplied.
    const auto stage = [](D3DTEXTUREOP op, uint32_t arg1) {
        // For the modulating preset, the second stage must multiply the current colour by the
        // diffuse alpha replicated into every channel and pass alpha through. Every other preset
        // must disable that stage.
        return [op, arg1](const DeviceState& d, ThvDirectXCanvas&) {
            const auto& second = d.StageStates[1];
            const bool weighs = op == D3DTOP_MODULATE;
            const bool textured = arg1 == D3DTA_TEXTURE;
            return d.StageState(D3DTSS_COLOROP) == op && d.StageState(D3DTSS_ALPHAOP) == op
                && d.StageState(D3DTSS_COLORARG1) == arg1 && d.StageState(D3DTSS_ALPHAARG1) == arg1
                && d.StageState(D3DTSS_COLORARG2) == D3DTA_DIFFUSE
                && d.StageState(D3DTSS_ALPHAARG2) == D3DTA_DIFFUSE
                && second[D3DTSS_COLOROP] == (weighs ? D3DTOP_MODULATE : D3DTOP_DISABLE)
                && (!weighs
                    || (second[D3DTSS_COLORARG1] == D3DTA_CURRENT
                        && second[D3DTSS_COLORARG2] == (D3DTA_DIFFUSE | D3DTA_ALPHAREPLICATE)
                        && second[D3DTSS_ALPHAOP] == D3DTOP_SELECTARG1
                        && second[D3DTSS_ALPHAARG1] == D3DTA_CURRENT))
                && d.RenderState(D3DRS_SRCBLEND) == (textured ? D3DBLEND_ONE : D3DBLEND_SRCALPHA);
        };
    };
    // Both filter presets use the given filter for minification and magnification, while mipmaps
    // are filtered linearly in either case.
    const auto filter = [](D3DTEXTUREFILTERTYPE minMag) {
        return [minMag](const DeviceState& d, ThvDirectXCanvas&) {
            return d.SamplerState(D3DSAMP_MINFILTER) == minMag && d.SamplerState(D3DSAMP_MAGFILTER) == minMag
                && d.SamplerState(D3DSAMP_MIPFILTER) == D3DTEXF_LINEAR;
        };
    };
    // Identity is the view and world expected under the screen preset and the world expected under
    // the camera preset.
    const D3DMATRIX identity = hvMatrixToD3D(hvIdentityMatrix);
    // Cases marked false are not checked before their preset runs, since their effect may already
    // hold. For the other cases the check fails first, so passing afterwards proves that the
    // preset made the change.
    const Case cases[] = {
        { hvStateScreenProjection,
            [&](const DeviceState& d, ThvDirectXCanvas& c) {
                return SameMatrix(d.Projection, hvMatrixToD3D(c.GetScreenMatrix()))
                    && SameMatrix(d.View, identity) && SameMatrix(d.World, identity);
            },
            true },
        { hvStateCameraProjection,
            [&](const DeviceState& d, ThvDirectXCanvas& c) {
                // The camera preset takes the view given to SetViewMatrices and sets the world to
                // identity, dropping the translation the loop sets.
                return SameMatrix(d.Projection, hvMatrixToD3D(c.GetProjectionMatrix()))
                    && SameMatrix(d.View, hvMatrixToD3D(view)) && SameMatrix(d.World, identity);
            },
            true },
        { hvStateLightingOn, state(D3DRS_LIGHTING, 1), false },
        { hvStateLightingOff, state(D3DRS_LIGHTING, 0), true },
        { hvStateZTestOn,
            [&](const DeviceState& d, ThvDirectXCanvas& c) {
                // The depth-test preset also sets the comparison to less-or-equal.
                return state(D3DRS_ZENABLE, D3DZB_TRUE)(d, c) && state(D3DRS_ZFUNC, D3DCMP_LESSEQUAL)(d, c);
            },
            false },
        { hvStateZTestOff, state(D3DRS_ZENABLE, D3DZB_FALSE), true },
        { hvStateZWriteOn, state(D3DRS_ZWRITEENABLE, 1), false },
        { hvStateZWriteOff, state(D3DRS_ZWRITEENABLE, 0), true },
        { hvStateCullCCW, state(D3DRS_CULLMODE, D3DCULL_CCW), false },
        { hvStateCullCW, state(D3DRS_CULLMODE, D3DCULL_CW), true },
        { hvStateCullNone, state(D3DRS_CULLMODE, D3DCULL_NONE), true },
        { hvStateBlendAdditive,
            [&](const DeviceState& d, ThvDirectXCanvas& c) {
                return state(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA)(d, c)
                    && state(D3DRS_DESTBLEND, D3DBLEND_ONE)(d, c);
            },
            true },
        { hvStateBlendAlpha,
            [&](const DeviceState& d, ThvDirectXCanvas& c) {
                return state(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA)(d, c)
                    && state(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA)(d, c);
            },
            true },
        { hvStateFilterPoint, filter(D3DTEXF_POINT), true },
        { hvStateFilterLinear, filter(D3DTEXF_LINEAR), true },
        { hvStateTextureNone, stage(D3DTOP_SELECTARG2, D3DTA_DIFFUSE), true },
        { hvStateTextureReplace, stage(D3DTOP_SELECTARG1, D3DTA_TEXTURE), true },
        { hvStateTextureModulate, stage(D3DTOP_MODULATE, D3DTA_TEXTURE), false },
        { hvStateWireframe, state(D3DRS_FILLMODE, D3DFILL_WIREFRAME), true },
        { hvStateSolid, state(D3DRS_FILLMODE, D3DFILL_SOLID), false },
        { hvStateFlat, state(D3DRS_SHADEMODE, D3DSHADE_FLAT), true },
        { hvStateGouraud, state(D3DRS_SHADEMODE, D3DSHADE_GOURAUD), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(rtl::EnumName(c.preset)));
        // A fresh canvas for each preset keeps presets run earlier from affecting the before
        // check.
        CanvasPtr canvas = MakeWindowCanvas(40, 30);
        ThvMatrix inverse = view;
        hvInvertMatrix(inverse);
        canvas->SetViewMatrices(view, inverse);
        // A world translation that both projection presets must replace with identity.
        canvas->SetMatrix(Translation(1, 2, 3));
        RecordingDevice& device = Recording(*canvas);
        // Recording all 22 presets at creation executed none of them.
        EXPECT_FALSE(device.IsRecordingStateBlock());
        if (c.differsFromDefault) {
            EXPECT_FALSE(c.applied(device.State(), *canvas));
        }
        // The preset's recorded block must exist before it is applied.
        ASSERT_TRUE(canvas->GetStateHandle(c.preset));
        canvas->SetState(c.preset);
        EXPECT_TRUE(c.applied(device.State(), *canvas));
    }
}

TEST_F(DirectXFrameTest, TheBlendTakesTexturedColoursAsPremultipliedWhicheverPresetCameLast)
{
    // The source factor: one while a textured preset is on (its colour is premultiplied), the
    // source alpha otherwise; the destination factor is the blend preset's.
    Start();
    CanvasPtr canvas = MakeWindowCanvas(8, 8);
    const DeviceState& d = Recording(*canvas).State();
    struct Step {
        ThvRenderState preset;
        uint32_t source;
        uint32_t dest;
    };
    // The steps trace two separate halves. Texture presets choose the source factor: one when
    // textured, source alpha otherwise. Blend presets set only the destination factor. So additive
    // after modulate gives one and one, and alpha blend after replace keeps source one.
    const Step steps[] = {
        { hvStateBlendAlpha, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA },
        { hvStateTextureModulate, D3DBLEND_ONE, D3DBLEND_INVSRCALPHA },
        { hvStateBlendAdditive, D3DBLEND_ONE, D3DBLEND_ONE },
        { hvStateTextureNone, D3DBLEND_SRCALPHA, D3DBLEND_ONE },
        { hvStateTextureReplace, D3DBLEND_ONE, D3DBLEND_ONE },
        { hvStateBlendAlpha, D3DBLEND_ONE, D3DBLEND_INVSRCALPHA },
        { hvStateTextureNone, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(rtl::EnumName(step.preset)));
        canvas->SetState(step.preset);
        EXPECT_EQ(d.RenderState(D3DRS_SRCBLEND), step.source);
        EXPECT_EQ(d.RenderState(D3DRS_DESTBLEND), step.dest);
    }
}

TEST_F(DirectXFrameTest, RecordingAPresetAgainReplacesItsBlock)
{
    Start();
    CanvasPtr canvas = MakeWindowCanvas(8, 8);
    // A weak reference watches the old block without keeping it alive.
    const std::weak_ptr<StateBlock> old = canvas->GetStateHandle(hvStateCullNone);
    ASSERT_FALSE(old.expired());
    canvas->RecordState(hvStateCullNone);
    // Once the preset is recorded again, no owner keeps the old block.
    EXPECT_TRUE(old.expired());
    EXPECT_TRUE(canvas->GetStateHandle(hvStateCullNone));
}

TEST_F(DirectXFrameTest, CameraProjectionTakesTheViewSetLastAndResetsTheWorld)
{
    Start();
    CanvasPtr canvas = MakeWindowCanvas(8, 8);
    RecordingDevice& device = Recording(*canvas);
    const ThvMatrix first = FrontView();
    // A second view from (5, 0, 0) looking along -X with Z up, so that it differs from the first.
    const ThvMatrix second = hvMatrixLookAtDirRH({ 5, 0, 0, 1 }, { -1, 0, 0, 0 }, { 0, 0, 1, 0 });

    canvas->SetViewMatrices(first, hvIdentityMatrix);
    canvas->SetState(hvStateCameraProjection);
    EXPECT_TRUE(SameMatrix(device.State().View, hvMatrixToD3D(first)));
    // Under the camera projection, SetMatrix goes straight to the device's world matrix.
    canvas->SetMatrix(Translation(4, 5, 6));
    EXPECT_TRUE(SameMatrix(device.State().World, hvMatrixToD3D(Translation(4, 5, 6))));

    // Switching to the screen projection puts identity into both the view and the world.
    canvas->SetState(hvStateScreenProjection);
    EXPECT_TRUE(SameMatrix(device.State().View, hvMatrixToD3D(hvIdentityMatrix)));
    EXPECT_TRUE(SameMatrix(device.State().World, hvMatrixToD3D(hvIdentityMatrix)));
    // A view set while the screen projection is on takes effect only at the next camera
    // projection.
    canvas->SetViewMatrices(second, hvIdentityMatrix);
    canvas->SetState(hvStateCameraProjection);
    EXPECT_TRUE(SameMatrix(device.State().View, hvMatrixToD3D(second)));
}

TEST_F(DirectXFrameTest, ProjectionFollowsANewAspectAfterAResize)
{
    // Runs once over the extended device and once over the plain one.
    for (bool extended : { true, false }) {
        SCOPED_TRACE(extended ? "extended" : "plain");
        ModuleGuard guard;
        Start(extended);
        CanvasPtr canvas = MakeWindowCanvas(40, 20);
        // 40 by 20 becomes 20 by 40, so the aspect ratio goes from 2 to 0.5.
        canvas->ResizeBuffer(20, 40);
        for (ThvRenderState preset : { hvStateCameraProjection, hvStateScreenProjection }) {
            // ResetScene runs before each preset, and the expected matrix is read from the canvas
            // after the resize.
            canvas->ResetScene();
            canvas->SetState(preset);
            const ThvMatrix expected = preset == hvStateCameraProjection ? canvas->GetProjectionMatrix()
                                                                         : canvas->GetScreenMatrix();
            EXPECT_TRUE(SameMatrix(Recording(*canvas).State().Projection, hvMatrixToD3D(expected)));
        }
    }
}

TEST_F(DirectXFrameTest, ALostDeviceSkipsTheFrameAndALaterFrameDraws)
{
    struct Case {
        const char* name;
        bool extended;
        std::vector<HRESULT> answers; // of the device state check, in order
        std::vector<bool> frames; // what BeginScene answers, frame after frame
        size_t resets;
    };
    // Each case scripts the state check's answers in order. A lost device skips the frame, and the
    // next frame draws once the script is spent. A needed reset calls Reset or ResetEx, and the
    // frame draws only if the check after the reset answers D3D_OK. Any other failure is ignored.
    const Case cases[] = {
        { "lost", true, { D3DERR_DEVICELOST }, { false, true }, 0 },
        { "needs a reset that works", true, { D3DERR_DEVICENOTRESET, D3D_OK }, { true }, 1 },
        { "still not reset", true, { D3DERR_DEVICENOTRESET, D3DERR_DEVICENOTRESET }, { false, true }, 1 },
        { "lost after the reset", true, { D3DERR_DEVICENOTRESET, D3DERR_DEVICELOST }, { false, true }, 1 },
        { "another failure is ignored", true, { E_FAIL }, { true }, 0 },
        { "plain: lost", false, { D3DERR_DEVICELOST }, { false, true }, 0 },
        { "plain: needs a reset that works", false, { D3DERR_DEVICENOTRESET, D3D_OK }, { true }, 1 },
        { "plain: still not reset", false, { D3DERR_DEVICENOTRESET, D3DERR_DEVICENOTRESET }, { false, true },
            1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModuleGuard guard;
        Recorder& log = Start(c.extended);
        ThvBitmap texture(4, 4);
        CanvasPtr canvas = MakeWindowCanvas(16, 16);
        // The extended device is checked with CheckDeviceState, the plain one with
        // TestCooperativeLevel.
        log.Script(c.extended ? "CheckDeviceState" : "TestCooperativeLevel", c.answers);
        for (bool expected : c.frames) {
            const size_t draws = log.Draws().size();
            // A refused frame is skipped without drawing or ending the scene.
            ASSERT_EQ(BeginFrame(*canvas, 0xFF000000), expected);
            if (!expected)
                continue;
            // A frame after a reset still finds its texture, rings and presets.
            UseTexture(*canvas, &texture);
            canvas->FillCube({ 0, 0, 0, 1 }, { 1, 1, 1, 1 }, 1);
            canvas->EndScene();
            EXPECT_EQ(log.Draws().size(), draws + 1);
        }
        // The extended device resets through ResetEx, the plain one through Reset.
        const std::vector<std::string> resets = CallsWith(log, c.extended ? ".ResetEx(" : ".Reset(");
        EXPECT_EQ(resets.size(), c.resets);
        for (const std::string& line : resets)
            EXPECT_EQ(line.find(" = "), std::string::npos) << line;
    }
}

TEST_F(DirectXFrameTest, EachFrameLightsExactlyItsOwnLights)
{
    Recorder& log = Start();
    CanvasPtr canvas = MakeWindowCanvas(16, 16);
    RecordingDevice& device = Recording(*canvas);
    Light directional(hvLightDirectional);
    Light point(hvLightPoint, { 1, 2, 3 });
    Light spot(hvLightSpot, { -4, 0, 2 });

    // Counting from the current call number returns only this frame's LightEnable calls. As the
    // one-light frame shows, a frame after ResetScene uses only the lights added to it.
    const auto frame = [&](std::vector<ThvLight*> lights, bool lighting) {
        const size_t from = log.Calls().size();
        canvas->ResetScene();
        canvas->SetLighting(lighting);
        canvas->SetAmbientColor(0xFF102030);
        for (ThvLight* light : lights)
            canvas->AddLight(light);
        EXPECT_TRUE(canvas->BeginScene());
        canvas->EndScene();
        std::vector<std::string> enables = CallsWith(log, ".LightEnable(", from);
        return enables;
    };

    const std::vector<std::string> three
        = frame({ directional.object.get(), point.object.get(), spot.object.get() }, true);
    // Each frame makes eight LightEnable calls: one per light switched on, then the rest switched
    // off. With three lights, slots 0 to 2 are on and slots 3 to 7 are off.
    ASSERT_EQ(three.size(), 8u);
    for (uint32_t i = 0; i < 8; ++i) {
        const std::string expected
            = "Device1.LightEnable(" + std::to_string(i) + ", " + (i < 3 ? "1" : "0") + ")";
        EXPECT_EQ(three[i], expected);
    }
    EXPECT_EQ(device.State().RenderState(D3DRS_AMBIENT), 0xFF102030u);
    EXPECT_EQ(device.State().RenderState(D3DRS_LIGHTING), 1u);
    // Lights take device slots in the order they were added: directional in 0, point in 1, spot in
    // 2.
    const D3DLIGHT9& d = device.State().Lights.at(0).Light;
    EXPECT_EQ(d.Type, D3DLIGHT_DIRECTIONAL);
    EXPECT_FLOAT_EQ(d.Direction.y, 1);
    EXPECT_FLOAT_EQ(d.Ambient.r, 105.0f / 255);
    const D3DLIGHT9& p = device.State().Lights.at(1).Light;
    EXPECT_EQ(p.Type, D3DLIGHT_POINT);
    EXPECT_FLOAT_EQ(p.Position.x, 1);
    EXPECT_FLOAT_EQ(p.Position.z, 3);
    EXPECT_FLOAT_EQ(p.Attenuation1, 0.2f);
    EXPECT_FLOAT_EQ(p.Range, 100);
    const D3DLIGHT9& s = device.State().Lights.at(2).Light;
    EXPECT_EQ(s.Type, D3DLIGHT_SPOT);
    EXPECT_FLOAT_EQ(s.Phi, 1);
    EXPECT_FLOAT_EQ(s.Theta, 0.5f);
    EXPECT_FLOAT_EQ(s.Attenuation0, 1);

    // A frame with fewer lights switches the others off itself, whatever the device does.
    const std::vector<std::string> one = frame({ point.object.get() }, true);
    ASSERT_EQ(one.size(), 8u);
    EXPECT_EQ(one[0], "Device1.LightEnable(0, 1)");
    EXPECT_EQ(one[1], "Device1.LightEnable(1, 0)");
    EXPECT_EQ(one[2], "Device1.LightEnable(2, 0)");
    // The single point light now takes slot 0.
    EXPECT_EQ(device.State().Lights.at(0).Light.Type, D3DLIGHT_POINT);

    // With lighting off, all eight slots are switched off even though a light was added.
    const std::vector<std::string> unlit = frame({ point.object.get() }, false);
    EXPECT_EQ(unlit.size(), 8u);
    for (const std::string& line : unlit)
        EXPECT_NE(line.find(", 0)"), std::string::npos) << line;
    EXPECT_EQ(device.State().RenderState(D3DRS_LIGHTING), 0u);
}

TEST_F(DirectXFrameTest, FramesReadBackUndistortedWhateverThePitch)
{
    RecordingOptions options;
    // A padded pitch with no multisampling offered, so every readback has to step over the
    // padding.
    options.PitchPadding = 12;
    options.SampleCounts = {};
    Start(true, options);
    // A frame of two colours: the first column and the last row marked.
    const auto paint = [](ThvDirectXCanvas& canvas, int32_t width, int32_t height) {
        const D3DRECT column { 0, 0, 1, height };
        const D3DRECT row { 0, height - 1, width, height };
        canvas.GetDevice()->Clear(1, &column, D3DCLEAR_TARGET, 0xFFFF0000, 1, 0);
        canvas.GetDevice()->Clear(1, &row, D3DCLEAR_TARGET, 0xFF00FF00, 1, 0);
    };
    const auto expected = [](int32_t x, int32_t y, int32_t height) {
        // The last row wins at the shared corner, so (0, 2) is green, not red; every other pixel
        // keeps the dark blue clear colour.
        return y == height - 1 ? 0xFF00FF00u : x == 0 ? 0xFFFF0000u : 0xFF000080u;
    };

    ThvBitmap bitmap(5, 3);
    CanvasPtr offscreen = MakeBitmapCanvas(bitmap);
    ASSERT_TRUE(BeginFrame(*offscreen, 0xFF000080));
    paint(*offscreen, 5, 3);
    offscreen->EndScene();
    // 5 × 3 = 15 pixels, packed with no padding.
    std::vector<uint32_t> copied(15);
    offscreen->CopyBits(copied.data());
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 5; ++x) {
            // Both the bitmap's pixels and the CopyBits copy must match, pixel by pixel.
            EXPECT_EQ(PixelOf(bitmap, x, y), expected(x, y, 3)) << x << "," << y;
            EXPECT_EQ(copied[static_cast<size_t>(y * 5 + x)], expected(x, y, 3)) << x << "," << y;
        }

    // A buffered window canvas of the same size, read back through its back-buffer bits.
    CanvasPtr window = MakeWindowCanvas(5, 3, true);
    ASSERT_TRUE(BeginFrame(*window, 0xFF000080));
    paint(*window, 5, 3);
    window->EndScene();
    const uint32_t* back = window->GetBackBufferBits();
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 5; ++x)
            EXPECT_EQ(back[y * 5 + x], expected(x, y, 3)) << x << "," << y;
}

TEST_F(DirectXFrameTest, BufferedWindowCanvasReadsItsFrameBeforePresenting)
{
    struct Case {
        const char* name;
        std::vector<uint32_t> offered;
        bool resolves;
    };
    // In one case the device offers 4 samples; in the other it offers none.
    for (const Case& c : { Case { "multisampled", { 4 }, true }, Case { "no multisampling", {}, false } }) {
        SCOPED_TRACE(c.name);
        ModuleGuard guard;
        RecordingOptions options;
        options.SampleCounts = c.offered;
        Recorder& log = Start(true, options);
        // Both cases ask for the same quality, so only the offered sample counts decide whether a
        // resolve happens.
        CanvasPtr canvas = MakeWindowCanvas(6, 4, true, hvSuperHighQuality);
        ASSERT_TRUE(BeginFrame(*canvas, 0xFF336699));
        const size_t from = log.Calls().size();
        canvas->EndScene();
        // A multisampled back buffer is resolved once with StretchRect before it is read.
        EXPECT_EQ(CallsWith(log, ".StretchRect(", from).size(), c.resolves ? 1u : 0u);
        const std::vector<std::string> reads = CallsWith(log, ".GetRenderTargetData(", from);
        ASSERT_EQ(reads.size(), 1u);
        // Multisampled frames are read from the resolve target. Otherwise the frame is read
        // straight from the back buffer, whose name then appears in the read line.
        EXPECT_EQ(reads[0].find("BackBuffer") == std::string::npos, c.resolves) << reads[0];
        // The read comes before the presentation, after which the back buffer means nothing.
        const std::vector<std::string>& calls = log.Calls();
        // Hold the positions of the last read and the last present since the frame began.
        size_t read = 0, present = 0;
        for (size_t i = from; i < calls.size(); ++i) {
            if (calls[i].find(".GetRenderTargetData(") != std::string::npos)
                read = i;
            if (calls[i].find(".PresentEx(") != std::string::npos)
                present = i;
        }
        EXPECT_LT(read, present);
        // 6 × 4 = 24 pixels, all of them the clear colour.
        for (int i = 0; i < 24; ++i)
            EXPECT_EQ(canvas->GetBackBufferBits()[i], 0xFF336699u);
        std::vector<uint32_t> copied(24);
        canvas->CopyBits(copied.data());
        EXPECT_EQ(copied, std::vector<uint32_t>(24, 0xFF336699u));
    }
}

TEST_F(DirectXFrameTest, UnbufferedWindowCanvasCopiesThePresentedFrame)
{
    Recorder& log = Start();
    std::vector<std::pair<scene3d::WindowHandle, uint32_t>> presented;
    // The handler sees each frame shown in a window and keeps only its first pixel.
    SetPresentHandler([&](WindowHandle window, const FrontBuffer& frame) {
        presented.emplace_back(window, frame.Pixels.empty() ? 0u : frame.Pixels[0]);
    });
    CanvasPtr canvas = MakeWindowCanvas(4, 3);
    // Filled with a marker so the copy must visibly overwrite every pixel.
    std::vector<uint32_t> bits(12, 0xDEADBEEF);
    canvas->CopyBits(bits.data());
    EXPECT_EQ(bits, std::vector<uint32_t>(12, 0u)) << "nothing presented yet: an empty frame";

    ASSERT_TRUE(BeginFrame(*canvas, 0xFF804020));
    canvas->EndScene();
    const size_t from = log.Calls().size();
    canvas->CopyBits(bits.data());
    // Removes the handler before the checks.
    SetPresentHandler({});
    EXPECT_EQ(bits, std::vector<uint32_t>(12, 0xFF804020u));
    // The copy needs no surface of its own, so no Create call follows the frame, and neither a
    // readback surface nor a resolve target exists.
    EXPECT_TRUE(CallsWith(log, ".Create", from).empty()) << "no surfaces made for the copy";
    EXPECT_FALSE(canvas->GetReadbackSurface());
    EXPECT_FALSE(canvas->GetResolveTarget());
    ASSERT_EQ(presented.size(), 1u);
    EXPECT_EQ(presented[0].first, kWindow);
    EXPECT_EQ(presented[0].second, 0xFF804020u);
}

TEST_F(DirectXFrameTest, AWindowCanvasHandsEveryFrameItPresentsToItsOwner)
{
    for (bool extended : { true, false }) {
        SCOPED_TRACE(extended ? "extended" : "plain");
        ModuleGuard guard;
        Recorder& log = Start(extended);
        CanvasPtr canvas = MakeWindowCanvas(4, 3);
        std::vector<std::string> heard;
        // Records the size plus the first and last pixel; the clear colour 0xFF804020 prints as
        // 4286595104.
        canvas->SetOnFramePresented([&](int32_t width, int32_t height, const uint32_t* pixels) {
            heard.push_back(std::to_string(width) + "x" + std::to_string(height) + " "
                + std::to_string(pixels[0]) + " " + std::to_string(pixels[width * height - 1]));
        });
        ASSERT_TRUE(BeginFrame(*canvas, 0xFF804020));
        canvas->EndScene();
        EXPECT_EQ(heard, (std::vector<std::string> { "4x3 4286595104 4286595104" }));

        // A present the device refuses shows nothing, so the owner hears nothing.
        log.Script(extended ? "PresentEx" : "Present", { D3DERR_INVALIDCALL });
        ASSERT_TRUE(BeginFrame(*canvas, 0xFF000000));
        canvas->EndScene();
        EXPECT_EQ(heard.size(), 1u);

        // Without a handler a frame still presents.
        canvas->SetOnFramePresented({});
        // The count matches both Present and PresentEx lines, since both contain "Present".
        const size_t presents = CallsWith(log, "Present").size();
        ASSERT_TRUE(BeginFrame(*canvas, 0xFF000000));
        canvas->EndScene();
        EXPECT_EQ(CallsWith(log, "Present").size(), presents + 1);
        EXPECT_EQ(heard.size(), 1u);
    }
}

TEST_F(DirectXFrameTest, BitmapCanvasNeverPresentsAndCopiesTheFrameItRendered)
{
    // Runs over the plain device path.
    Recorder& log = Start(false);
    ThvBitmap bitmap(3, 2);
    CanvasPtr canvas = MakeBitmapCanvas(bitmap);
    // The clear colour has alpha 0x80, and every bitmap pixel must hold it unchanged.
    ASSERT_TRUE(BeginFrame(*canvas, 0x80402010));
    canvas->EndScene();
    // No recorded call name contains Present.
    EXPECT_TRUE(CallsWith(log, "Present").empty());
    for (uint32_t pixel : bitmap.Bits())
        EXPECT_EQ(pixel, 0x80402010u);
    EXPECT_TRUE(bitmap.GetNeedUpdate()) << "textures made of the bitmap are refreshed";
}
