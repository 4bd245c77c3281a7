/*
 * Checks a fake Direct3D 9 runtime that logs every call as a text line, names the objects it
 * creates per kind (System1, Device1, Texture1), and can be scripted to return chosen HRESULTs. It
 * also keeps enough device state and pixel memory for results to be checked. The fixture's Start
 * builds a runtime, an extended system and a 4x2 device, then clears the log so each test sees
 * only its own calls. The tests cover log text, state blocks, scripted device loss, reset rules,
 * entry-point and multisample options, row padding, scripted failures, recorded draws, present,
 * read-back formats and light reset.
 */
#include "platform/gpu/RecordingDevice.h"

#include "platform/gpu/D3DNames.h"

#include "tests/platform/gpu/GpuTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>

using namespace gputest;

namespace {

class RecordingDeviceTest : public ::testing::Test {
protected:
    // Each call makes a fresh runtime, extended system and 4x2 device, replacing those from any
    // earlier call, so a test can call Start once per case.
    void Start(RecordingOptions options = {})
    {
        m_runtime = std::make_shared<RecordingRuntime>(std::move(options));
        ASSERT_EQ(m_runtime->Direct3DCreate9Ex(D3D_SDK_VERSION, m_system), D3D_OK);
        D3DPRESENT_PARAMETERS p = Parameters(4, 2);
        ASSERT_EQ(
            m_system->CreateDeviceEx(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr, 0, p, nullptr, m_device),
            D3D_OK);
        // After this clear, index 0 of Calls() is the test's own first call, and checks such as
        // Calls()[2] count from there.
        Log().ClearCalls();
    }

    Recorder& Log() { return m_runtime->GetRecorder(); }
    // Valid only for devices made by RecordingRuntime, which is what Start creates.
    RecordingDevice& Fake() { return static_cast<RecordingDevice&>(*m_device); }

    std::shared_ptr<RecordingRuntime> m_runtime;
    SystemPtr m_system;
    DevicePtr m_device;
};

TEST_F(RecordingDeviceTest, LogsEveryCallAsALine)
{
    // Uses its own runtime instead of Start so the creation calls stay in the log. Each line is
    // Object.Method(args); a created object follows '->' with a per-kind counter, and a result
    // other than D3D_OK follows '='. Enums print by name and flags in hex, e.g. D3DUSAGE_DYNAMIC
    // as 0x200 and target plus z-buffer clear as 0x3.
    auto runtime = std::make_shared<RecordingRuntime>();
    SystemPtr system;
    ASSERT_EQ(runtime->Direct3DCreate9Ex(0x80000020u, system), D3D_OK);
    D3DCAPS9 caps {};
    system->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, caps);
    // Under default options the 2-sample check answers D3DERR_NOTAVAILABLE, as the expected log
    // shows.
    system->CheckDeviceMultiSampleType(
        D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, D3DFMT_A8R8G8B8, -1, D3DMULTISAMPLE_2_SAMPLES, nullptr);
    D3DPRESENT_PARAMETERS p = Parameters(640, 480);
    DevicePtr device;
    system->CreateDeviceEx(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr, 0x46, p, nullptr, device);
    {
        TexturePtr texture;
        device->CreateTexture(64, 32, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, texture);
        device->SetTexture(0, texture);
        device->SetTexture(0, nullptr);
    }
    device->SetRenderState(D3DRS_AMBIENT, 0xFF696969);
    device->SetTransform(D3DTS_WORLD, Identity());
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1, 0);
    const char* expected = R"(Direct3DCreate9Ex(0x80000020) -> System1
System1.GetDeviceCaps(0, 1)
System1.CheckDeviceMultiSampleType(0, 1, D3DFMT_A8R8G8B8, -1, 2) = D3DERR_NOTAVAILABLE
System1.CreateDeviceEx(0, 1, nil, 0x46, {640x480 D3DFMT_A8R8G8B8 Count 0 MultiSample 0/0 SwapEffect 1 Window nil Windowed -1 AutoDepthStencil -1 D3DFMT_D24S8 Flags 0 Refresh 0 Interval 0x80000000}) -> Device1
Device1.CreateTexture(64, 32, 1, 0x200, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT) -> Texture1
Device1.SetTexture(0, Texture1)
Device1.SetTexture(0, nil)
Texture1.Release()
Device1.SetRenderState(D3DRS_AMBIENT, 0xFF696969)
Device1.SetTransform(D3DTS_WORLD, [1 0 0 0; 0 1 0 0; 0 0 1 0; 0 0 0 1])
Device1.Clear(0, nil, 0x3, 0xFF000000, 1, 0)
)";
    EXPECT_EQ(runtime->GetRecorder().Log(), expected);
}

TEST_F(RecordingDeviceTest, StateBlockRecordsWithoutExecutingAndApplyReplays)
{
    Start();
    D3DMATRIX projection = PixelProjection(4, 2);
    // Setters between BeginStateBlock and EndStateBlock are only captured into the block.
    ASSERT_EQ(m_device->BeginStateBlock(), D3D_OK);
    EXPECT_TRUE(Fake().IsRecordingStateBlock());
    m_device->SetTransform(D3DTS_PROJECTION, projection);
    m_device->SetRenderState(D3DRS_LIGHTING, 0);
    m_device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    StateBlockPtr block;
    ASSERT_EQ(m_device->EndStateBlock(block), D3D_OK);

    // Nothing of the recording reached the device state.
    const DeviceState& state = Fake().State();
    // Defaults remain (lighting 1, point min filter, modulate colour op), while the block holds
    // all four captured calls.
    EXPECT_EQ(state.RenderState(D3DRS_LIGHTING), 1u);
    EXPECT_EQ(state.SamplerState(D3DSAMP_MINFILTER), uint32_t(D3DTEXF_POINT));
    EXPECT_EQ(state.StageState(D3DTSS_COLOROP), uint32_t(D3DTOP_MODULATE));
    // Compares the raw matrix bytes: the device projection must still differ from the one just
    // recorded.
    EXPECT_EQ(std::memcmp(&state.Projection, &projection, sizeof projection) == 0, false);
    ASSERT_EQ(block->Calls().size(), 4u);

    Log().ClearCalls();
    ASSERT_EQ(block->Apply(), D3D_OK);
    EXPECT_EQ(state.RenderState(D3DRS_LIGHTING), 0u);
    EXPECT_EQ(state.SamplerState(D3DSAMP_MINFILTER), uint32_t(D3DTEXF_LINEAR));
    EXPECT_EQ(state.StageState(D3DTSS_COLOROP), uint32_t(D3DTOP_SELECTARG2));
    EXPECT_EQ(std::memcmp(&state.Projection, &projection, sizeof projection), 0);
    // The replay goes through the ordinary setters, so the log shows it after the Apply.
    ASSERT_EQ(Log().Calls().size(), 5u);
    // Entry 0 is the Apply itself and entries 1 to 4 are the replayed setters in recorded order,
    // so entry 2 is the render-state call.
    EXPECT_EQ(Log().Calls()[0], "StateBlock1.Apply()");
    EXPECT_EQ(Log().Calls()[2], "Device1.SetRenderState(D3DRS_LIGHTING, 0)");

    Log().ClearCalls();
    // Dropping the last reference logs a Release line for the block.
    block.reset();
    EXPECT_EQ(Log().Log(), "StateBlock1.Release()\n");
}

TEST_F(RecordingDeviceTest, ScriptedDeviceLossSequence)
{
    Start();
    // Scripted results are handed out in order, and the call answers D3D_OK once they run out.
    // Frames 0 and 1 see DEVICELOST and skip. Frame 2 sees DEVICENOTRESET, resets to 8x8 and
    // checks again to get D3D_OK. Frame 3 gets D3D_OK directly.
    Log().Script("CheckDeviceState", { D3DERR_DEVICELOST, D3DERR_DEVICELOST, D3DERR_DEVICENOTRESET });
    // A frame loop in the canvas's manner: skip while lost, reset when asked, then draw.
    std::vector<std::string> outcome;
    for (int frame = 0; frame < 4; ++frame) {
        HRESULT state = m_device->CheckDeviceState(nullptr);
        if (state == D3DERR_DEVICELOST) {
            outcome.push_back("skipped");
            continue;
        }
        if (state == D3DERR_DEVICENOTRESET) {
            D3DPRESENT_PARAMETERS p = Parameters(8, 8);
            ASSERT_EQ(m_device->ResetEx(p, nullptr), D3D_OK);
            state = m_device->CheckDeviceState(nullptr);
        }
        outcome.push_back(state == D3D_OK ? "drawn" : "failed");
    }
    EXPECT_EQ(outcome, (std::vector<std::string> { "skipped", "skipped", "drawn", "drawn" }));
    EXPECT_EQ(Fake().Parameters().BackBufferWidth, 8u);
    // Log index 2 is the third check, since Start cleared the log and the first two checks came
    // from frames 0 and 1.
    EXPECT_EQ(Log().Calls()[2], "Device1.CheckDeviceState(nil) = D3DERR_DEVICENOTRESET");

    // A script for one object comes before the script for every object.
    Log().Script("TestCooperativeLevel", { D3DERR_DEVICELOST });
    Log().Script("Device1.TestCooperativeLevel", { D3DERR_DEVICENOTRESET });
    // The Device1 script is used up first, then the one for every object, and with both empty the
    // call returns D3D_OK.
    EXPECT_EQ(m_device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(m_device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(m_device->TestCooperativeLevel(), D3D_OK);
}

TEST_F(RecordingDeviceTest, PlainResetNeedsVideoMemoryResourcesReleased)
{
    // Built through the plain entry point, which returns the system directly rather than through
    // an out-parameter.
    auto runtime = std::make_shared<RecordingRuntime>();
    SystemPtr system = runtime->Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_TRUE(system);
    D3DPRESENT_PARAMETERS p = Parameters(4, 4);
    DevicePtr device;
    ASSERT_EQ(system->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr, 0, p, device), D3D_OK);

    struct Case {
        const char* name;
        // hold returns the resource as shared_ptr<void> so one table can carry every kind; keeping
        // it alive keeps the caller's reference.
        std::function<std::shared_ptr<void>(Device&)> hold;
        bool blocks;
    };
    // Default-pool resources, state blocks and a back-buffer reference block a plain Reset;
    // system-memory and managed-pool resources do not.
    const Case cases[] = {
        { "dynamic texture",
            [](Device& d) {
                TexturePtr t;
                d.CreateTexture(4, 4, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, t);
                return t;
            },
            true },
        { "vertex ring",
            [](Device& d) {
                VertexBufferPtr b;
                d.CreateVertexBuffer(72, D3DUSAGE_DYNAMIC, 0, D3DPOOL_DEFAULT, b);
                return b;
            },
            true },
        { "render target",
            [](Device& d) {
                SurfacePtr s;
                d.CreateRenderTarget(4, 4, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, 0, s);
                return s;
            },
            true },
        { "state block",
            [](Device& d) {
                StateBlockPtr b;
                d.BeginStateBlock();
                d.EndStateBlock(b);
                return b;
            },
            true },
        { "back buffer reference",
            [](Device& d) {
                SurfacePtr s;
                d.GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, s);
                return s;
            },
            true },
        { "system-memory read-back surface",
            [](Device& d) {
                SurfacePtr s;
                d.CreateOffscreenPlainSurface(4, 4, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, s);
                return s;
            },
            false },
        { "managed texture",
            [](Device& d) {
                TexturePtr t;
                d.CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, t);
                return t;
            },
            false },
    };
    // Reset is tried while the resource is held and again after its release, when it must succeed,
    // so a blocked case must leave the device resettable.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<void> held = c.hold(*device);
        ASSERT_TRUE(held);
        EXPECT_EQ(device->Reset(p), c.blocks ? D3DERR_INVALIDCALL : D3D_OK);
        held.reset();
        EXPECT_EQ(device->Reset(p), D3D_OK);
    }
    // A texture the device still has bound does not count as held by the caller.
    TexturePtr bound;
    device->CreateTexture(4, 4, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, bound);
    device->SetTexture(0, bound);
    bound.reset();
    EXPECT_EQ(device->Reset(p), D3D_OK);
    // The plain path has no extended calls.
    EXPECT_EQ(device->ResetEx(p, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->CheckDeviceState(nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->PresentEx(nullptr, nullptr, nullptr, nullptr, 0), D3DERR_INVALIDCALL);
}

TEST_F(RecordingDeviceTest, RuntimeEntryPointsAndTheirFailures)
{
    struct Case {
        const char* name;
        RecordingOptions options;
        std::vector<HRESULT> createExScript;
        bool systemEx;
        bool systemPlain;
    };
    // Both export flags default to true, as the first case with {} options shows by getting both
    // systems.
    RecordingOptions noEx;
    noEx.ExportsDirect3DCreate9Ex = false;
    RecordingOptions nothing;
    nothing.ExportsDirect3DCreate9 = false;
    nothing.ExportsDirect3DCreate9Ex = false;
    const Case cases[] = {
        { "both exported", {}, {}, true, true },
        { "only the plain entry", noEx, {}, false, true },
        { "extended entry fails once", {}, { D3DERR_NOTAVAILABLE }, false, true },
        { "no entry at all", nothing, {}, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingRuntime runtime(c.options);
        // An empty script leaves the call to its normal outcome; a one-entry script makes only the
        // first call fail.
        runtime.GetRecorder().Script("Direct3DCreate9Ex", c.createExScript);
        // This reports the option, not the call's outcome: in the scripted case it is true though
        // the call fails.
        EXPECT_EQ(runtime.ExportsDirect3DCreate9Ex(), c.options.ExportsDirect3DCreate9Ex);
        SystemPtr system;
        EXPECT_EQ(Succeeded(runtime.Direct3DCreate9Ex(D3D_SDK_VERSION, system)), c.systemEx);
        EXPECT_EQ(system != nullptr, c.systemEx);
        EXPECT_EQ(runtime.Direct3DCreate9(D3D_SDK_VERSION) != nullptr, c.systemPlain);
    }
}

TEST_F(RecordingDeviceTest, ExtendedDeviceCreationCanFail)
{
    Start();
    D3DPRESENT_PARAMETERS p = Parameters(4, 4);
    // The scripted E_FAIL leaves the out-parameter empty.
    Log().Script("CreateDeviceEx", { E_FAIL });
    DevicePtr device;
    EXPECT_EQ(
        m_system->CreateDeviceEx(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr, 0, p, nullptr, device), E_FAIL);
    EXPECT_FALSE(device);
    // The plain call on the same system then gives a device that answers the extended calls,
    // unless the runtime is told otherwise.
    ASSERT_EQ(m_system->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr, 0, p, device), D3D_OK);
    EXPECT_EQ(device->CheckDeviceState(nullptr), D3D_OK);
    // Options changed through MutableOptions affect devices created afterwards; the next
    // CreateDevice replaces the earlier device.
    Log().MutableOptions().PlainDevicesAnswerExtendedCalls = false;
    ASSERT_EQ(m_system->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr, 0, p, device), D3D_OK);
    EXPECT_EQ(device->CheckDeviceState(nullptr), D3DERR_INVALIDCALL);
}

TEST_F(RecordingDeviceTest, MultisampleSupportFollowsTheOptions)
{
    struct Case {
        const char* name;
        std::vector<uint32_t> offered;
        bool two, four;
    };
    const Case cases[] = {
        { "like llvmpipe", { 4 }, false, true },
        { "both", { 2, 4 }, true, true },
        { "none", {}, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingOptions options;
        // SampleCounts lists the counts the fake offers. D3DMULTISAMPLE_NONE is accepted in each
        // case, and a 4-sample device is created only where 4 is offered.
        options.SampleCounts = c.offered;
        // Start runs once per case, so every case gets its own runtime and log.
        Start(options);
        auto check = [this](D3DMULTISAMPLE_TYPE type) {
            return m_system->CheckDeviceMultiSampleType(
                       D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, D3DFMT_A8R8G8B8, -1, type, nullptr)
                == D3D_OK;
        };
        EXPECT_EQ(check(D3DMULTISAMPLE_2_SAMPLES), c.two);
        EXPECT_EQ(check(D3DMULTISAMPLE_4_SAMPLES), c.four);
        EXPECT_TRUE(check(D3DMULTISAMPLE_NONE));
        D3DPRESENT_PARAMETERS p = Parameters(4, 4, D3DMULTISAMPLE_4_SAMPLES);
        DevicePtr device;
        EXPECT_EQ(Succeeded(m_system->CreateDeviceEx(
                      D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr, 0, p, nullptr, device)),
            c.four);
    }
}

TEST_F(RecordingDeviceTest, OversizedPitchesKeepRowsApart)
{
    RecordingOptions options;
    // Each locked row gets 12 extra bytes: the 4-wide read-back surface has Pitch 4*4 + 12 = 28,
    // and the 3-wide texture has 3*4 + 12 = 24.
    options.PitchPadding = 12;
    Start(options);
    // As a D3DRECT, {0, 1, 4, 2} spans x 0 to 4 and y 1 to 2, which is only row 1 of the 4x2 back
    // buffer, so row 0 keeps the first clear colour.
    D3DRECT bottom { 0, 1, 4, 2 };
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1, 0);
    m_device->Clear(1, &bottom, D3DCLEAR_TARGET, 0xFF00FF00, 1, 0);
    SurfacePtr back;
    SurfacePtr memory;
    ASSERT_EQ(m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, back), D3D_OK);
    ASSERT_EQ(
        m_device->CreateOffscreenPlainSurface(4, 2, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, memory), D3D_OK);
    ASSERT_EQ(m_device->GetRenderTargetData(back, memory), D3D_OK);
    D3DLOCKED_RECT locked {};
    ASSERT_EQ(memory->LockRect(locked, nullptr, 0), D3D_OK);
    EXPECT_EQ(locked.Pitch, 4 * 4 + 12);
    auto pixel = [&](int x, int y) {
        uint32_t p;
        // Offset y*Pitch + x*4: for (0, 1) that is byte 28, past the 12 padding bytes of row 0.
        std::memcpy(&p, static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, 4);
        return p;
    };
    EXPECT_EQ(pixel(3, 0), 0xFF0000FFu);
    EXPECT_EQ(pixel(0, 1), 0xFF00FF00u);
    EXPECT_EQ(pixel(3, 1), 0xFF00FF00u);
    memory->UnlockRect();

    TexturePtr texture;
    ASSERT_EQ(m_device->CreateTexture(3, 3, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, texture),
        D3D_OK);
    ASSERT_EQ(texture->LockRect(0, locked, nullptr, D3DLOCK_DISCARD), D3D_OK);
    EXPECT_EQ(locked.Pitch, 3 * 4 + 12);
    uint32_t value = 0xFFABCDEF;
    // Byte 2*Pitch + 4 is pixel (1, 2) of the texture, which Pixel(1, 2) then reads from the
    // fake's own storage after UnlockRect.
    std::memcpy(static_cast<uint8_t*>(locked.pBits) + 2 * locked.Pitch + 4, &value, 4);
    texture->UnlockRect(0);
    EXPECT_EQ(static_cast<RecordingTexture&>(*texture).Pixel(1, 2), 0xFFABCDEFu);
}

TEST_F(RecordingDeviceTest, ScriptedFailuresLeaveNothingBehind)
{
    Start();
    Log().Script("CreateTexture", { D3DERR_OUTOFVIDEOMEMORY });
    // A script keyed by a bare method name applies to that method on any object, here the vertex
    // buffer's Lock.
    Log().Script("Lock", { D3DERR_INVALIDCALL });
    TexturePtr texture;
    EXPECT_EQ(m_device->CreateTexture(4, 4, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, texture),
        D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_FALSE(texture);
    EXPECT_EQ(m_device->CreateTexture(4, 4, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, texture),
        D3D_OK);
    EXPECT_TRUE(texture);
    VertexBufferPtr buffer;
    ASSERT_EQ(m_device->CreateVertexBuffer(72, D3DUSAGE_DYNAMIC, 0, D3DPOOL_DEFAULT, buffer), D3D_OK);
    // data starts out pointing at itself so the check below proves the failed Lock wrote nullptr.
    void* data = &data;
    EXPECT_EQ(buffer->Lock(0, 36, &data, D3DLOCK_NOOVERWRITE), D3DERR_INVALIDCALL);
    EXPECT_EQ(data, nullptr);
    // Unlock after a failed Lock is rejected; the second Lock succeeds because the one scripted
    // failure has been used.
    EXPECT_EQ(buffer->Unlock(), D3DERR_INVALIDCALL);
    EXPECT_EQ(buffer->Lock(0, 36, &data, D3DLOCK_NOOVERWRITE), D3D_OK);
    // The failed creation is logged with '= HRESULT' and no '-> Texture' name.
    EXPECT_EQ(Log().Calls().front(),
        "Device1.CreateTexture(4, 4, 1, 0x200, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT) = D3DERR_OUTOFVIDEOMEMORY");
}

TEST_F(RecordingDeviceTest, DrawsKeepTheDataTheyRead)
{
    Start();
    // Painter sends the vertices through its dynamic buffers and DrawIndexedPrimitive, the path
    // the recorder captures.
    Painter p(m_device);
    ASSERT_EQ(m_device->BeginScene(), D3D_OK);
    ASSERT_EQ(
        p.Draw({ At(1, 2, 3, 0x80FF0000, 0.25f, 0.5f), At(4, 5, 6, 0xFF00FF00), At(7, 8, 9, 0xFF0000FF) },
            { 2, 1, 0 }),
        D3D_OK);
    ASSERT_EQ(Log().Draws().size(), 1u);
    // A recorded draw keeps the indices and vertex data as they were at the draw, decoded per
    // vertex. Vertex 0 is At(1, 2, 3, ...), with normal z of -1 and u, v of 0.25, 0.5.
    const RecordedDraw& draw = Log().Draws()[0];
    EXPECT_EQ(draw.Device, "Device1");
    EXPECT_EQ(draw.PrimitiveCount, 1u);
    EXPECT_EQ(draw.Indices, (std::vector<uint32_t> { 2, 1, 0 }));
    RecordedVertex first = draw.Vertex(0);
    EXPECT_EQ(first.X, 1);
    EXPECT_EQ(first.Z, 3);
    EXPECT_EQ(first.NZ, -1);
    EXPECT_EQ(first.Color, 0x80FF0000u);
    EXPECT_EQ(first.U, 0.25f);
    EXPECT_EQ(first.V, 0.5f);
    EXPECT_EQ(draw.Vertex(2).Y, 8);
    // The arguments are the type, base vertex 0, min index 0, 3 vertices, start index 0, and 1
    // primitive from 3 indices / 3.
    EXPECT_EQ(Log().Calls().back(), "Device1.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1)");
}

TEST_F(RecordingDeviceTest, PresentCopiesTheBackBufferToTheFrontBuffer)
{
    Start();
    int window = 0;
    WindowHandle seen = nullptr;
    // The present handler is global; it receives the window passed to PresentEx and is cleared
    // right afterwards so no other test sees it.
    SetPresentHandler([&](WindowHandle w, const FrontBuffer&) { seen = w; });
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x40FFFFFF, 1, 0);
    EXPECT_EQ(m_device->PresentEx(nullptr, nullptr, &window, nullptr, 0), D3D_OK);
    SetPresentHandler(nullptr);
    EXPECT_EQ(seen, &window);
    const FrontBuffer& front = m_device->GetFrontBuffer();
    // A 4x2 back buffer gives 8 pixels, and index 5 is (1, 1). Each colour channel of 0x40FFFFFF
    // is limited to its alpha 0x40, as the read-back test describes.
    ASSERT_EQ(front.Pixels.size(), 8u);
    EXPECT_EQ(front.Pixels[5], 0x40404040u);
}

TEST_F(RecordingDeviceTest, ReadBackTakesEachFormatAsTheOpenGlDeviceDoes)
{
    // Into A8R8G8B8 each colour is limited to its alpha; into A8B8G8R8 the bytes stay as the
    // frame holds them, red first.
    Start();
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x40FF2010, 1, 0);
    SurfacePtr back;
    ASSERT_EQ(m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, back), D3D_OK);
    const std::pair<D3DFORMAT, uint32_t> cases[]
        = { { D3DFMT_A8R8G8B8, 0x40402010 }, { D3DFMT_A8B8G8R8, 0x401020FF } };
    for (const auto& [format, expected] : cases) {
        SCOPED_TRACE(FormatName(format));
        SurfacePtr memory;
        ASSERT_EQ(m_device->CreateOffscreenPlainSurface(4, 2, format, D3DPOOL_SYSTEMMEM, memory), D3D_OK);
        ASSERT_EQ(m_device->GetRenderTargetData(back, memory), D3D_OK);
        D3DLOCKED_RECT locked {};
        ASSERT_EQ(memory->LockRect(locked, nullptr, 0), D3D_OK);
        uint32_t pixel = 0;
        // Offset Pitch + 4 is pixel (1, 1).
        std::memcpy(&pixel, static_cast<const uint8_t*>(locked.pBits) + locked.Pitch + 4, 4);
        memory->UnlockRect();
        EXPECT_EQ(pixel, expected);
    }
    // Render targets keep to the colour formats.
    SurfacePtr target;
    EXPECT_EQ(m_device->CreateRenderTarget(4, 2, D3DFMT_A8B8G8R8, D3DMULTISAMPLE_NONE, 0, 0, target),
        D3DERR_INVALIDCALL);
}

TEST_F(RecordingDeviceTest, LightsOfTheLastFrameAreOffAtTheNextBeginScene)
{
    Start();
    // LightEnable(3) without SetLight still adds an entry, since Lights.at(3) finds it.
    D3DLIGHT9 light = DeviceState::DefaultLight();
    m_device->SetLight(0, light);
    m_device->LightEnable(0, 1);
    m_device->LightEnable(3, 1);
    EXPECT_TRUE(Fake().State().Lights.at(3).Enabled);
    // BeginScene turns off the lights enabled so far, here 0 and 3, so each frame must enable its
    // lights again.
    ASSERT_EQ(m_device->BeginScene(), D3D_OK);
    EXPECT_FALSE(Fake().State().Lights.at(0).Enabled);
    EXPECT_FALSE(Fake().State().Lights.at(3).Enabled);
}

} // namespace
