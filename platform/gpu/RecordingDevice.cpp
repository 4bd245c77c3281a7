/*
 * Records Direct3D 9 style calls against objects kept entirely in memory. A runtime makes systems,
 * systems make devices, and devices make surfaces, textures, buffers and state blocks; all of them
 * share one Recorder. The Recorder holds the call log, the queued scripted results, the per-kind
 * name counters and the recorded draws. Almost every call follows the same pattern: it formats its
 * arguments, takes the next scripted result for its method (D3D_OK when none is queued), checks
 * its arguments against the device rules, updates CPU-side pixels, bytes or DeviceState, and logs
 * one line. Results must be scripted before the calls they should affect.
 */
#include "platform/gpu/RecordingDevice.h"

#include "platform/gpu/D3DNames.h"
#include "platform/gpu/DeviceRules.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace platform::gpu {

namespace {

// The largest surface or texture side the OpenGL device accepts on the machines we know.
constexpr uint32_t kMaxSurfaceSize = 16384;

// Puts ", " only between parts that follow non-empty text, so an empty first part gives no leading
// separator: Join({"", "x"}) is "x" and Join({"a", "b"}) is "a, b".
std::string Join(std::initializer_list<std::string> parts)
{
    // Built by appending, so each part is copied once into the growing result.
    std::string text;
    for (const std::string& part : parts) {
        // The test is on the text so far, not on the part's position, which is what lets a leading
        // empty part vanish.
        if (!text.empty())
            text += ", ";
        text += part;
    }
    return text;
}

// Small values such as counts and enum-like numbers read best in decimal, while flag words and
// colours read best in hex; 65535 prints as "65535" and 65536 goes through Hex.
std::string Num(uint32_t value)
{
    return value >= 0x10000 ? Hex(value) : std::to_string(value);
}
// Signed values such as rectangle edges, BOOL-style flags and base vertex indices keep their minus
// sign in decimal.
std::string Int(int64_t value)
{
    return std::to_string(value);
}

// Appending piece by piece: GCC 12 warns falsely (-Wrestrict) about "literal" + std::string.
std::string Cat(std::initializer_list<std::string_view> pieces)
{
    std::string text;
    for (std::string_view piece : pieces)
        text.append(piece);
    return text;
}

// Prints the four channels in r g b a order inside parentheses, separated by single spaces.
std::string ColorText(const D3DCOLORVALUE& c)
{
    return Cat({ "(", FloatText(c.r), " ", FloatText(c.g), " ", FloatText(c.b), " ", FloatText(c.a), ")" });
}

// Prints x y z inside parentheses, in the same style as ColorText.
std::string VectorText(const D3DVECTOR& v)
{
    return Cat({ "(", FloatText(v.x), " ", FloatText(v.y), " ", FloatText(v.z), ")" });
}

// Prints every material field with its name, so two log lines differ visibly when any single
// channel changes.
std::string MaterialText(const D3DMATERIAL9& m)
{
    return Cat({ "{Diffuse", ColorText(m.Diffuse), " Ambient", ColorText(m.Ambient), " Specular",
        ColorText(m.Specular), " Emissive", ColorText(m.Emissive), " Power ", FloatText(m.Power), "}" });
}

// Prints the light type as a plain number, followed by every colour, vector and scalar field of
// the light.
std::string LightText(const D3DLIGHT9& l)
{
    return Cat({ "{Type ", std::to_string(l.Type), " Diffuse", ColorText(l.Diffuse), " Specular",
        ColorText(l.Specular), " Ambient", ColorText(l.Ambient), " Position", VectorText(l.Position),
        " Direction", VectorText(l.Direction), " Range ", FloatText(l.Range), " Falloff ",
        FloatText(l.Falloff), " Attenuation(", FloatText(l.Attenuation0), " ", FloatText(l.Attenuation1), " ",
        FloatText(l.Attenuation2), ") Theta ", FloatText(l.Theta), " Phi ", FloatText(l.Phi), "}" });
}

// A null rectangle means the whole surface to the callee, so it is logged as "nil" rather than as
// an empty rectangle.
std::string RectText(const RECT* r)
{
    if (!r)
        return "nil";
    return Cat({ "{", Int(r->left), " ", Int(r->top), " ", Int(r->right), " ", Int(r->bottom), "}" });
}

// Null pointers print as "nil"; any other pointer prints its address in hex, which ties calls
// about the same window or region together within one log.
std::string PointerText(const void* p)
{
    return p ? Hex(reinterpret_cast<uintptr_t>(p)) : "nil";
}

// Gives "nil" for no object, the recording name (such as "Texture2") for objects made here, and
// "foreign" for objects of any other kind. A test can therefore see when a caller passed a
// resource from another device.
template <typename T> std::string NameOf(const std::shared_ptr<T>& object)
{
    if (!object)
        return "nil";
    // The dynamic_cast works across the two bases of types such as RecordingStateBlock, which are
    // only RecordingObject through a second base class.
    auto* recording = dynamic_cast<const RecordingObject*>(object.get());
    return recording ? recording->Name() : "foreign";
}

// Surface and texture creation share the size limit of kMaxSurfaceSize through the common rule in
// ValidSurfaceSize.
bool ValidSize(uint32_t width, uint32_t height)
{
    return ValidSurfaceSize(width, height, kMaxSurfaceSize);
}

} // namespace

// Formats the present parameters as one braced line. The callers use it for Reset, ResetEx,
// CreateDevice and CreateDeviceEx, so every swap-chain change shows its full settings in the log.
std::string PresentParametersText(const D3DPRESENT_PARAMETERS& p)
{
    return Cat({ "{", std::to_string(p.BackBufferWidth), "x", std::to_string(p.BackBufferHeight), " ",
        FormatName(p.BackBufferFormat), " Count ", std::to_string(p.BackBufferCount), " MultiSample ",
        std::to_string(p.MultiSampleType), "/", std::to_string(p.MultiSampleQuality), " SwapEffect ",
        std::to_string(p.SwapEffect), " Window ", PointerText(p.hDeviceWindow), " Windowed ", Int(p.Windowed),
        " AutoDepthStencil ", Int(p.EnableAutoDepthStencil), " ", FormatName(p.AutoDepthStencilFormat),
        " Flags ", Num(p.Flags), " Refresh ", std::to_string(p.FullScreen_RefreshRateInHz), " Interval ",
        Num(p.PresentationInterval), "}" });
}

// --- RecordedDraw ------------------------------------------------------------------------

RecordedVertex RecordedDraw::Vertex(uint32_t index) const
{
    // A default-constructed vertex is the answer whenever the FVF has no known layout or the
    // vertex lies beyond the recorded bytes.
    RecordedVertex v;
    // The layout gives the byte offsets of the normal, diffuse colour and texture coordinates
    // within one vertex, or a negative offset for an element the FVF does not have.
    std::optional<VertexLayout> layout = LayoutOfFvf(Fvf);
    // Vertices hold the bytes from the draw's first vertex on, so index 3 with a stride of 24
    // starts at byte 72.
    size_t at = size_t(index) * Stride;
    // The whole vertex must fit, not just its first byte: with the example above and a layout size
    // of 28, at least 100 bytes are needed.
    if (!layout || at + layout->Size > Vertices.size())
        return v;
    const uint8_t* p = Vertices.data() + at;
    // The position always comes first in the vertex, so its 12 bytes are copied into the fields
    // starting at X.
    std::memcpy(&v.X, p, 12);
    // Each optional element is copied only when the layout places it; otherwise the field keeps
    // its default.
    if (layout->Normal >= 0)
        std::memcpy(&v.NX, p + layout->Normal, 12);
    if (layout->Diffuse >= 0)
        std::memcpy(&v.Color, p + layout->Diffuse, 4);
    if (layout->TexCoord >= 0)
        std::memcpy(&v.U, p + layout->TexCoord, 8);
    return v;
}

// --- Recorder ----------------------------------------------------------------------------

Recorder::Recorder(RecordingOptions options)
    : m_options(std::move(options))
{ }

// Queues results rather than replacing them, so Script("Present", {a}) followed by
// Script("Present", {b}) makes the next two Present calls return a and then b.
void Recorder::Script(const std::string& method, std::vector<HRESULT> results)
{
    // operator[] creates an empty queue for a new key, which Scripted then treats the same as no
    // script at all.
    auto& queue = m_scripts[method];
    queue.insert(queue.end(), results.begin(), results.end());
}

// Each logged call becomes one line ending in a newline, so an empty log gives an empty string.
std::string Recorder::Log() const
{
    std::string text;
    for (const std::string& line : m_calls) {
        text += line;
        text += '\n';
    }
    return text;
}

// An object-specific key such as "Device1.Present" is tried before the bare method name. A result
// scripted for one object is therefore used before one scripted for all objects of that method.
HRESULT Recorder::Scripted(const std::string& object, std::string_view method)
{
    // Both keys are built on every call, and an empty queue under the first key falls through to
    // the second.
    for (const std::string& key : { object + "." + std::string(method), std::string(method) }) {
        auto it = m_scripts.find(key);
        // Each scripted result is used exactly once; it is popped from the front so the queue's
        // order is kept.
        if (it != m_scripts.end() && !it->second.empty()) {
            HRESULT result = it->second.front();
            it->second.pop_front();
            return result;
        }
    }
    // With nothing queued, the call goes on to its own checks as though the driver had agreed.
    return D3D_OK;
}

// Counters are kept per kind and pre-incremented, so the first texture is "Texture1" and the
// second "Texture2", independently of how many surfaces exist.
std::string Recorder::NewName(const std::string& kind)
{
    return kind + std::to_string(++m_counters[kind]);
}

// --- RecordingObject ---------------------------------------------------------------------

RecordingObject::RecordingObject(RecorderPtr recorder, std::string name, bool logRelease)
    : m_recorder(std::move(recorder))
    , m_name(std::move(name))
    , m_logRelease(logRelease)
{ }

// Only objects built with logRelease log their destruction. The back buffer, the auto
// depth-stencil and systems do not, so their lifetime never shows in the log.
RecordingObject::~RecordingObject()
{
    if (m_logRelease)
        m_recorder->Add(m_name + ".Release()");
}

// Builds one line of the form Name.Method(arguments), appends the created object's name only on
// success, and returns the result unchanged so callers can write return Log(...).
HRESULT RecordingObject::Log(
    std::string_view method, const std::string& arguments, HRESULT result, const std::string& created)
{
    std::string line = m_name + "." + std::string(method) + "(" + arguments + ")";
    // A failed create never names an object, even when the caller passed a name.
    if (!created.empty() && Succeeded(result))
        line.append(" -> ").append(created);
    // Any result other than D3D_OK is shown, including success codes other than D3D_OK, so
    // scripted non-error codes stay visible.
    if (result != D3D_OK)
        line.append(" = ").append(ResultName(result));
    m_recorder->Add(std::move(line));
    return result;
}

// --- RecordingSurface --------------------------------------------------------------------

RecordingSurface::RecordingSurface(
    RecorderPtr recorder, std::string name, bool logRelease, Kind kind, const D3DSURFACE_DESC& desc)
    : RecordingObject(std::move(recorder), std::move(name), logRelease)
    , m_kind(kind)
    , m_desc(desc)
{
    // The size, multisampling and pixel storage are all set up by Resize, so construction and
    // swap-chain rebuilds share one path.
    Resize(desc.Width, desc.Height, desc.MultiSampleType);
}

// Resizing reallocates the pixels zero-filled, so any earlier contents are lost even when the size
// does not change.
void RecordingSurface::Resize(uint32_t width, uint32_t height, D3DMULTISAMPLE_TYPE multiSample)
{
    m_desc.Width = width;
    m_desc.Height = height;
    m_desc.MultiSampleType = multiSample;
    // Depth-stencil surfaces keep no pixels and have a pitch of 0; Pixel then answers 0 through
    // its empty check.
    if (m_kind == Kind::DepthStencil) {
        m_pitch = 0;
        m_bits.clear();
        return;
    }
    // The pitch may be wider than the row: a width of 100 with PitchPadding 16 gives a pitch of
    // 416. Code that copies rows must therefore step by the pitch, not by width*4.
    m_pitch = int32_t(width * 4 + m_recorder->Options().PitchPadding);
    m_bits.assign(size_t(m_pitch) * height, 0);
}

HRESULT RecordingSurface::GetDesc(D3DSURFACE_DESC& desc)
{
    desc = m_desc;
    return D3D_OK;
}

HRESULT RecordingSurface::LockRect(D3DLOCKED_RECT& locked, const RECT* rect, uint32_t flags)
{
    // The arguments are formatted before any check, so failed calls log exactly what the caller
    // passed.
    std::string arguments = Join({ RectText(rect), Hex(flags) });
    // A scripted failure is returned before the surface is examined, so it never takes the lock.
    HRESULT result = Scripted("LockRect");
    if (Failed(result))
        return Log("LockRect", arguments, result);
    // CheckedRect turns a null rectangle into the whole surface and gives nullopt for a rectangle
    // it does not accept.
    std::optional<RECT> r = CheckedRect(rect, m_desc.Width, m_desc.Height);
    // Only system-memory surfaces can be locked here, and only one lock at a time.
    if (m_kind != Kind::SystemMemory || m_locked || !r)
        return Log("LockRect", arguments, D3DERR_INVALIDCALL);
    locked.Pitch = m_pitch;
    // The pointer is moved to the rectangle's top-left pixel: left 2 and top 3 give 3*pitch + 8
    // bytes into the buffer.
    locked.pBits = m_bits.data() + size_t(r->top) * size_t(m_pitch) + size_t(r->left) * 4;
    m_locked = true;
    return Log("LockRect", arguments, D3D_OK);
}

HRESULT RecordingSurface::UnlockRect()
{
    // A scripted failure leaves the surface locked, just as a refused unlock would.
    HRESULT result = Scripted("UnlockRect");
    // Unlocking a surface that is not locked is refused, but only when the script has let the call
    // through.
    if (Succeeded(result) && !m_locked)
        result = D3DERR_INVALIDCALL;
    if (Succeeded(result))
        m_locked = false;
    return Log("UnlockRect", "", result);
}

uint32_t RecordingSurface::Pixel(uint32_t x, uint32_t y) const
{
    // Out-of-range coordinates and pixel-less depth-stencil surfaces read as 0 instead of touching
    // memory.
    if (x >= m_desc.Width || y >= m_desc.Height || m_bits.empty())
        return 0;
    uint32_t p;
    // The pixel's four bytes are read in memory order, at the same pitch-based offset that
    // LockRect gives.
    std::memcpy(&p, m_bits.data() + size_t(y) * size_t(m_pitch) + size_t(x) * 4, 4);
    return p;
}

// --- RecordingTexture --------------------------------------------------------------------

RecordingTexture::RecordingTexture(RecorderPtr recorder, std::string name, const D3DSURFACE_DESC& desc)
    : RecordingObject(std::move(recorder), std::move(name), true)
    , m_desc(desc)
{
    // Every texture keeps a single level of pixels, padded like surfaces so that pitch-aware
    // copies get tested.
    m_pitch = int32_t(desc.Width * 4 + m_recorder->Options().PitchPadding);
    m_bits.assign(size_t(m_pitch) * desc.Height, 0);
}

HRESULT RecordingTexture::GetLevelDesc(uint32_t level, D3DSURFACE_DESC& desc)
{
    HRESULT result = Scripted("GetLevelDesc");
    // Only level 0 exists, since CreateTexture refuses more than one level.
    if (Succeeded(result) && level != 0)
        result = D3DERR_INVALIDCALL;
    if (Succeeded(result))
        desc = m_desc;
    return Log("GetLevelDesc", std::to_string(level), result);
}

HRESULT RecordingTexture::LockRect(uint32_t level, D3DLOCKED_RECT& locked, const RECT* rect, uint32_t flags)
{
    std::string arguments = Join({ std::to_string(level), RectText(rect), Hex(flags) });
    HRESULT result = Scripted("LockRect");
    if (Failed(result))
        return Log("LockRect", arguments, result);
    std::optional<RECT> r = CheckedRect(rect, m_desc.Width, m_desc.Height);
    // Textures in the default pool can be locked only when they were created dynamic; managed
    // textures can always be locked.
    bool lockable = m_desc.Pool != D3DPOOL_DEFAULT || (m_desc.Usage & D3DUSAGE_DYNAMIC);
    // Level, nesting, rectangle and pool are each reason enough to refuse, and a refusal leaves
    // the texture unlocked.
    if (level != 0 || m_locked || !r || !lockable)
        return Log("LockRect", arguments, D3DERR_INVALIDCALL);
    locked.Pitch = m_pitch;
    locked.pBits = m_bits.data() + size_t(r->top) * size_t(m_pitch) + size_t(r->left) * 4;
    m_locked = true;
    return Log("LockRect", arguments, D3D_OK);
}

HRESULT RecordingTexture::UnlockRect(uint32_t level)
{
    HRESULT result = Scripted("UnlockRect");
    // The level must match the single level 0, and there must be a lock to release.
    if (Succeeded(result) && (level != 0 || !m_locked))
        result = D3DERR_INVALIDCALL;
    if (Succeeded(result)) {
        m_locked = false;
        // Each successful unlock counts as one upload, which lets tests see how often texture
        // contents were sent.
        ++m_uploads;
    }
    return Log("UnlockRect", std::to_string(level), result);
}

uint32_t RecordingTexture::Pixel(uint32_t x, uint32_t y) const
{
    // Only bounds are checked, since every texture keeps pixels for its full size.
    if (x >= m_desc.Width || y >= m_desc.Height)
        return 0;
    uint32_t p;
    std::memcpy(&p, m_bits.data() + size_t(y) * size_t(m_pitch) + size_t(x) * 4, 4);
    return p;
}

// --- buffers -----------------------------------------------------------------------------

RecordingBufferStore::RecordingBufferStore(uint32_t size, uint32_t indexSize)
    : m_bytes(size, 0)
    , m_indexSize(indexSize)
{ }

// A null out-pointer and a nested lock are refused without writing anything through data.
HRESULT RecordingBufferStore::Lock(uint32_t offset, uint32_t size, void** data)
{
    if (!data || m_locked)
        return D3DERR_INVALIDCALL;
    // LockedSize checks the offset and size against the buffer and gives the byte count the lock
    // covers, or nullopt when it refuses them.
    std::optional<uint32_t> lockedSize = LockedSize(Size(), offset, size);
    if (!lockedSize) {
        *data = nullptr;
        // The caller's pointer is cleared on refusal, so it never keeps an old lock address.
        return D3DERR_INVALIDCALL;
    }
    *data = m_bytes.data() + offset;
    // The locked range is kept until Unlock, which reports exactly that range as written.
    m_lockedOffset = offset;
    m_lockedSize = *lockedSize;
    m_locked = true;
    return D3D_OK;
}

HRESULT RecordingBufferStore::Unlock()
{
    if (!m_locked)
        return D3DERR_INVALIDCALL;
    m_locked = false;
    // Only index buffers have an index size; unlocking one passes the written range to
    // m_indexBound, so vertex buffers skip this work.
    if (m_indexSize)
        m_indexBound.Written(m_bytes.data(), Size(), m_lockedOffset, m_lockedSize, m_indexSize);
    return D3D_OK;
}

// The store gets the buffer's full size and the index size: zero for vertex buffers and 2 or 4 for
// index buffers, as the Recording types pass them.
template <class Interface, class Desc>
RecordingBuffer<Interface, Desc>::RecordingBuffer(
    RecorderPtr recorder, std::string name, const Desc& desc, uint32_t indexSize)
    : RecordingObject(std::move(recorder), std::move(name), true)
    , m_desc(desc)
    , m_store(desc.Size, indexSize)
{ }

template <class Interface, class Desc> HRESULT RecordingBuffer<Interface, Desc>::GetDesc(Desc& desc)
{
    desc = m_desc;
    return D3D_OK;
}

template <class Interface, class Desc>
HRESULT RecordingBuffer<Interface, Desc>::Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags)
{
    std::string arguments = Join({ std::to_string(offset), std::to_string(size), Hex(flags) });
    HRESULT result = Scripted("Lock");
    // A scripted failure clears the caller's pointer, so it matches the store's own refusal when
    // the pointer is null-checked.
    if (Failed(result)) {
        if (data)
            *data = nullptr;
        return Log("Lock", arguments, result);
    }
    // The store's own result decides success and is what gets logged.
    return Log("Lock", arguments, m_store.Lock(offset, size, data));
}

template <class Interface, class Desc> HRESULT RecordingBuffer<Interface, Desc>::Unlock()
{
    HRESULT result = Scripted("Unlock");
    // A scripted failure leaves the store locked; otherwise the store decides.
    return Log("Unlock", "", Failed(result) ? result : m_store.Unlock());
}

// The template's members are defined in this file, so both buffer kinds are instantiated here for
// other files to link against.
template class RecordingBuffer<VertexBuffer, D3DVERTEXBUFFER_DESC>;
template class RecordingBuffer<IndexBuffer, D3DINDEXBUFFER_DESC>;

// --- RecordingStateBlock -----------------------------------------------------------------

namespace {

// A state block built from the calls recorded between BeginStateBlock and EndStateBlock.
// StateBlock applies them to the device it holds weakly, and this class adds a log line per
// application.
class RecordingStateBlock final : public StateBlock, public RecordingObject {
public:
    // The device is held only weakly, so a block never keeps its device alive.
    RecordingStateBlock(
        RecorderPtr recorder, std::string name, std::weak_ptr<Device> device, std::vector<RecordedCall> calls)
        : StateBlock(std::move(device), std::move(calls))
        , RecordingObject(std::move(recorder), std::move(name), true)
    { }

protected:
    // Logs each application as Apply() with D3D_OK; the recorded calls are replayed by StateBlock,
    // not here.
    void OnApply() override { Log("Apply", "", D3D_OK); }
};

} // namespace

// --- RecordingDevice ---------------------------------------------------------------------

RecordingDevice::RecordingDevice(RecorderPtr recorder, std::string name, bool extended)
    : RecordingObject(std::move(recorder), std::move(name), true)
    , m_extended(extended)
{ }

// The sample counts come from the recorder's options, so tests decide which multisample types
// count as offered.
bool RecordingDevice::OffersSamples(D3DMULTISAMPLE_TYPE type) const
{
    return platform::gpu::OffersSamples(m_recorder->Options().SampleCounts, type);
}

// Checks the parameters without changing them: an unknown back-buffer format is allowed because
// BuildSwapChain fills it in, and the only auto depth format accepted is D24S8.
HRESULT RecordingDevice::CheckPresentParameters(const D3DPRESENT_PARAMETERS& p) const
{
    // A width or height of 0 is checked as 1, matching what BuildSwapChain will create.
    if (!(ValidColorFormat(p.BackBufferFormat) || p.BackBufferFormat == D3DFMT_UNKNOWN)
        || (p.EnableAutoDepthStencil && p.AutoDepthStencilFormat != D3DFMT_D24S8)
        || !OffersSamples(p.MultiSampleType) || std::max<uint32_t>(p.BackBufferWidth, 1) > kMaxSurfaceSize
        || std::max<uint32_t>(p.BackBufferHeight, 1) > kMaxSurfaceSize)
        return D3DERR_INVALIDCALL;
    return D3D_OK;
}

// Validates the parameters, then creates or resizes the back buffer and the auto depth-stencil. It
// writes the chosen values back into the caller's parameters and resets state and bindings to the
// new swap chain.
HRESULT RecordingDevice::BuildSwapChain(D3DPRESENT_PARAMETERS& p)
{
    HRESULT result = CheckPresentParameters(p);
    if (Failed(result))
        return result;
    // A zero size means a 1x1 back buffer; the chosen size is written back into the parameters
    // further down.
    uint32_t width = std::max<uint32_t>(p.BackBufferWidth, 1);
    uint32_t height = std::max<uint32_t>(p.BackBufferHeight, 1);
    // The back buffer is created once per device and resized on later resets, so callers holding
    // it see it change size rather than go stale.
    if (!m_backBuffer)
        m_backBuffer = std::make_shared<RecordingSurface>(m_recorder, m_recorder->NewName("BackBuffer"),
            false, RecordingSurface::Kind::Color,
            SurfaceDesc(
                D3DFMT_A8R8G8B8, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, p.MultiSampleType, width, height));
    else
        m_backBuffer->Resize(width, height, p.MultiSampleType);
    // Turning the auto depth-stencil off drops the device's reference to it; turning it on again
    // creates a new one with a new name.
    if (p.EnableAutoDepthStencil) {
        if (!m_autoDepthStencil)
            m_autoDepthStencil = std::make_shared<RecordingSurface>(m_recorder,
                m_recorder->NewName("AutoDepthStencil"), false, RecordingSurface::Kind::DepthStencil,
                SurfaceDesc(
                    D3DFMT_D24S8, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT, p.MultiSampleType, width, height));
        else
            m_autoDepthStencil->Resize(width, height, p.MultiSampleType);
    } else {
        m_autoDepthStencil.reset();
    }
    // In/out, as on the OpenGL device.
    p.BackBufferWidth = width;
    p.BackBufferHeight = height;
    // The back buffer itself is always A8R8G8B8; only the reported format is filled in when the
    // caller left it unknown.
    if (p.BackBufferFormat == D3DFMT_UNKNOWN)
        p.BackBufferFormat = D3DFMT_A8R8G8B8;
    m_parameters = p;
    // Default state knows whether a depth buffer exists, so it receives the auto depth-stencil
    // setting.
    m_state.SetDefaults(p.EnableAutoDepthStencil != 0);
    // Both bindings return to the swap chain's own surfaces after any build, dropping render
    // targets the caller had set.
    m_renderTarget = m_backBuffer;
    m_depthStencil = m_autoDepthStencil;
    return D3D_OK;
}

// Device creation goes through the same path as Reset, minus the release checks and logging.
HRESULT RecordingDevice::Initialise(D3DPRESENT_PARAMETERS& parameters)
{
    return BuildSwapChain(parameters);
}

HRESULT RecordingDevice::TestCooperativeLevel()
{
    // With nothing scripted this reports D3D_OK, so tests script device loss here.
    return Log("TestCooperativeLevel", "", Scripted("TestCooperativeLevel"));
}

HRESULT RecordingDevice::CheckDeviceState(WindowHandle window)
{
    // A device that is not extended refuses without using up a scripted result.
    HRESULT result = m_extended ? Scripted("CheckDeviceState") : D3DERR_INVALIDCALL;
    return Log("CheckDeviceState", PointerText(window), result);
}

// Shared by Reset and ResetEx. A scripted failure is checked first, then a reset inside a scene is
// refused, and only Reset also requires default-pool resources to be released.
HRESULT RecordingDevice::ResetDevice(
    std::string_view method, D3DPRESENT_PARAMETERS& parameters, bool releaseRequired)
{
    std::string arguments = PresentParametersText(parameters);
    HRESULT result = Scripted(method);
    if (Failed(result))
        return Log(method, arguments, result);
    // The scene check comes after the script, so a scripted result wins over it.
    if (m_inScene)
        return Log(method, arguments, D3DERR_INVALIDCALL);
    // The defaults are applied before the check, so a refused Reset still leaves default state and
    // the swap-chain surfaces bound.
    if (releaseRequired) {
        // A plain reset needs every video-memory resource and state block released; the
        // device's own bindings do not count.
        m_state.SetDefaults(m_parameters.EnableAutoDepthStencil != 0);
        m_renderTarget = m_backBuffer;
        m_depthStencil = m_autoDepthStencil;
        // Tracked default-pool resources and state blocks are held weakly, so an expired pointer
        // means the caller has released that object.
        bool alive = std::any_of(m_defaultResources.begin(), m_defaultResources.end(),
            [](const std::weak_ptr<void>& r) { return !r.expired(); });
        // The device itself holds the back buffer twice, once in m_backBuffer and once in
        // m_renderTarget after the line above. A count above 2 means someone else still holds it.
        if (alive || m_backBuffer.use_count() > 2)
            return Log(method, arguments, D3DERR_INVALIDCALL);
        // The list holds only expired entries at this point, so clearing it loses nothing.
        m_defaultResources.clear();
    }
    return Log(method, arguments, BuildSwapChain(parameters));
}

// A plain reset demands that every default-pool resource be released first.
HRESULT RecordingDevice::Reset(D3DPRESENT_PARAMETERS& parameters)
{
    return ResetDevice("Reset", parameters, true);
}

// Extended resets keep resources alive, but only extended devices accept them, and only in
// windowed mode.
HRESULT RecordingDevice::ResetEx(D3DPRESENT_PARAMETERS& parameters, D3DDISPLAYMODEEX* fullscreenMode)
{
    if (!m_extended || fullscreenMode)
        return Log("ResetEx", Join({ PresentParametersText(parameters), PointerText(fullscreenMode) }),
            D3DERR_INVALIDCALL);
    return ResetDevice("ResetEx", parameters, false);
}

HRESULT RecordingDevice::BeginScene()
{
    HRESULT result = Scripted("BeginScene");
    // Nested scenes are refused; the scene flag changes only on success.
    if (Succeeded(result) && m_inScene)
        result = D3DERR_INVALIDCALL;
    if (Succeeded(result)) {
        // Every light known to the state is switched off at each BeginScene, so a frame has to
        // enable the lights it uses again.
        m_inScene = true;
        // As on the OpenGL device: a frame enables the lights it has.
        for (auto& [index, slot] : m_state.Lights)
            slot.Enabled = false;
    }
    return Log("BeginScene", "", result);
}

HRESULT RecordingDevice::EndScene()
{
    HRESULT result = Scripted("EndScene");
    // Ending a scene that was never begun is refused.
    if (Succeeded(result) && !m_inScene)
        result = D3DERR_INVALIDCALL;
    if (Succeeded(result))
        m_inScene = false;
    return Log("EndScene", "", result);
}

HRESULT RecordingDevice::Present(
    const RECT* sourceRect, const RECT* destRect, WindowHandle destWindowOverride, const void* dirtyRegion)
{
    std::string arguments = Join({ RectText(sourceRect), RectText(destRect), PointerText(destWindowOverride),
        PointerText(dirtyRegion) });
    // The scripted result is taken before PresentFrame, which only copies pixels when that result
    // succeeded.
    return PresentFrame("Present", arguments, Scripted("Present"), destWindowOverride);
}

HRESULT RecordingDevice::PresentEx(const RECT* sourceRect, const RECT* destRect,
    WindowHandle destWindowOverride, const void* dirtyRegion, uint32_t flags)
{
    std::string arguments = Join({ RectText(sourceRect), RectText(destRect), PointerText(destWindowOverride),
        PointerText(dirtyRegion), Hex(flags) });
    // A device that is not extended fails PresentEx without using up a scripted result.
    return PresentFrame(
        "PresentEx", arguments, m_extended ? Scripted("PresentEx") : D3DERR_INVALIDCALL, destWindowOverride);
}

// Copies the back buffer into the front frame, packing rows to width*4 bytes. The copy is then
// passed through ClampToAlpha, logged, and finally handed to the present handler.
HRESULT RecordingDevice::PresentFrame(
    std::string_view method, const std::string& arguments, HRESULT result, WindowHandle destWindowOverride)
{
    if (Failed(result))
        return Log(method, arguments, result);
    // The back buffer is copied even when another render target is bound, as with a real swap
    // chain.
    const D3DSURFACE_DESC& desc = m_backBuffer->Desc();
    m_front.Width = int32_t(desc.Width);
    m_front.Height = int32_t(desc.Height);
    // The front frame holds one 32-bit value per pixel with no padding, so its row pitch is the
    // width times 4.
    m_front.Pixels.resize(size_t(desc.Width) * desc.Height);
    CopyRows(m_backBuffer->Bits(), m_backBuffer->Pitch(), reinterpret_cast<uint8_t*>(m_front.Pixels.data()),
        int32_t(desc.Width * 4), desc.Width * 4, desc.Height);
    ClampToAlpha(m_front.Pixels.data(), m_front.Pixels.size());
    // Logging before the handler runs keeps Present ahead of any call the handler makes in the
    // log.
    Log(method, arguments, D3D_OK);
    // An override window passed to Present wins over the device's window.
    CallPresentHandler(destWindowOverride ? destWindowOverride : m_parameters.hDeviceWindow, m_front);
    return D3D_OK;
}

HRESULT RecordingDevice::Clear(
    uint32_t count, const D3DRECT* rects, uint32_t flags, uint32_t color, float z, uint32_t stencil)
{
    // Only the presence of rectangles is logged, not their values.
    std::string arguments = Join({ std::to_string(count), rects ? "rects" : "nil", Hex(flags), Hex(color),
        FloatText(z), std::to_string(stencil) });
    HRESULT result = Scripted("Clear");
    // Rectangles must be given whenever count is nonzero, and any flag beyond target, z-buffer and
    // stencil is refused.
    if (Succeeded(result)
        && ((count > 0 && !rects) || (flags & ~(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL))))
        result = D3DERR_INVALIDCALL;
    // Only the colour target is written; depth and stencil values are only logged, since depth
    // surfaces keep no pixels.
    if (Succeeded(result) && (flags & D3DCLEAR_TARGET) && m_renderTarget) {
        const D3DSURFACE_DESC& desc = m_renderTarget->Desc();
        std::vector<D3DRECT> areas;
        // A count of 0 clears the whole target.
        if (count == 0)
            areas.push_back({ 0, 0, int32_t(desc.Width), int32_t(desc.Height) });
        else
            areas.assign(rects, rects + count);
        for (const D3DRECT& r : areas) {
            // Each rectangle is clipped to the target: {-5, 10, 20, 30} on a 16x16 target fills x
            // 0 to 16 and y 10 to 16. A rectangle whose edges are swapped fills nothing.
            int32_t x1 = std::clamp(r.x1, 0, int32_t(desc.Width));
            int32_t x2 = std::clamp(r.x2, 0, int32_t(desc.Width));
            int32_t y1 = std::clamp(r.y1, 0, int32_t(desc.Height));
            int32_t y2 = std::clamp(r.y2, 0, int32_t(desc.Height));
            // The colour is stored as its four raw bytes at each pixel, so Pixel reads back
            // exactly the value passed to Clear.
            for (int32_t y = y1; y < y2; ++y)
                for (int32_t x = x1; x < x2; ++x)
                    std::memcpy(
                        m_renderTarget->Bits() + size_t(y) * size_t(m_renderTarget->Pitch()) + size_t(x) * 4,
                        &color, 4);
        }
    }
    return Log("Clear", arguments, result);
}

HRESULT RecordingDevice::SetRenderState(D3DRENDERSTATETYPE state, uint32_t value)
{
    std::string arguments = Join({ RenderStateName(state), Num(value) });
    // States past the known range are refused before they can index the state array.
    if (state >= kRenderStateCount)
        return Log("SetRenderState", arguments, D3DERR_INVALIDCALL);
    // While a state block is being recorded, Record keeps the call and the device state is left
    // alone; otherwise the value is applied at once.
    if (!m_stateRecorder.Record(RenderStateCall { state, value }))
        m_state.RenderStates[state] = value;
    return Log("SetRenderState", arguments, D3D_OK);
}

HRESULT RecordingDevice::SetTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type, uint32_t value)
{
    std::string arguments = Join({ std::to_string(stage), TextureStageStateName(type), Num(value) });
    // Both the stage and the state type must fall inside the arrays they index.
    if (stage >= kTextureStageCount || type >= kTextureStageStateCount)
        return Log("SetTextureStageState", arguments, D3DERR_INVALIDCALL);
    if (!m_stateRecorder.Record(TextureStageStateCall { stage, type, value }))
        m_state.StageStates[stage][type] = value;
    return Log("SetTextureStageState", arguments, D3D_OK);
}

HRESULT RecordingDevice::SetSamplerState(uint32_t sampler, D3DSAMPLERSTATETYPE type, uint32_t value)
{
    std::string arguments = Join({ std::to_string(sampler), SamplerStateName(type), Num(value) });
    // Both the sampler and the state type must fall inside the arrays they index.
    if (sampler >= kSamplerCount || type >= kSamplerStateCount)
        return Log("SetSamplerState", arguments, D3DERR_INVALIDCALL);
    if (!m_stateRecorder.Record(SamplerStateCall { sampler, type, value }))
        m_state.SamplerStates[sampler][type] = value;
    return Log("SetSamplerState", arguments, D3D_OK);
}

HRESULT RecordingDevice::SetTransform(D3DTRANSFORMSTATETYPE type, const D3DMATRIX& matrix)
{
    std::string arguments = Join({ TransformName(type), MatrixText(matrix) });
    // The slot is null for transform types the state does not keep, and those calls are refused.
    D3DMATRIX* slot = m_state.TransformSlot(type);
    if (!slot)
        return Log("SetTransform", arguments, D3DERR_INVALIDCALL);
    if (!m_stateRecorder.Record(TransformCall { type, matrix }))
        *slot = matrix;
    return Log("SetTransform", arguments, D3D_OK);
}

HRESULT RecordingDevice::SetMaterial(const D3DMATERIAL9& material)
{
    if (!m_stateRecorder.Record(MaterialCall { material }))
        m_state.Material = material;
    return Log("SetMaterial", MaterialText(material), D3D_OK);
}

HRESULT RecordingDevice::SetLight(uint32_t index, const D3DLIGHT9& light)
{
    // Any light index is accepted here; only enabling a light is limited by MaxActiveLights.
    if (!m_stateRecorder.Record(LightCall { index, light }))
        m_state.Lights[index].Light = light;
    return Log("SetLight", Join({ std::to_string(index), LightText(light) }), D3D_OK);
}

HRESULT RecordingDevice::LightEnable(uint32_t index, int32_t enable)
{
    std::string arguments = Join({ std::to_string(index), Int(enable) });
    HRESULT result = Scripted("LightEnable");
    // Disabling a light past the limit is allowed, since it changes nothing.
    if (Succeeded(result) && enable && index >= m_recorder->Options().MaxActiveLights)
        result = D3DERR_INVALIDCALL;
    if (Failed(result))
        return Log("LightEnable", arguments, result);
    if (!m_stateRecorder.Record(LightEnableCall { index, enable })) {
        auto it = m_state.Lights.find(index);
        // Enabling a light that was never set gives it the default light. Disabling an unknown
        // light adds no slot.
        if (it == m_state.Lights.end() && enable)
            it = m_state.Lights.emplace(index, LightSlot { DeviceState::DefaultLight(), false }).first;
        if (it != m_state.Lights.end())
            it->second.Enabled = enable != 0;
    }
    return Log("LightEnable", arguments, D3D_OK);
}

HRESULT RecordingDevice::SetTexture(uint32_t stage, const TexturePtr& texture)
{
    std::string arguments = Join({ std::to_string(stage), NameOf(texture) });
    // Only textures from recording devices can be bound; a null texture unbinds the stage.
    if (stage >= kTextureStageCount || (texture && !dynamic_cast<RecordingTexture*>(texture.get())))
        return Log("SetTexture", arguments, D3DERR_INVALIDCALL);
    if (!m_stateRecorder.Record(TextureCall { stage, texture }))
        m_state.Textures[stage] = texture;
    return Log("SetTexture", arguments, D3D_OK);
}

HRESULT RecordingDevice::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
    D3DFORMAT format, D3DPOOL pool, TexturePtr& result)
{
    result.reset();
    std::string arguments = Join({ std::to_string(width), std::to_string(height), std::to_string(levels),
        Hex(usage), FormatName(format), PoolName(pool) });
    HRESULT hr = Scripted("CreateTexture");
    // Textures must be a single level of A8R8G8B8 in the default or managed pool; a levels value
    // of 0 also passes this check.
    if (Succeeded(hr)
        && (!ValidSize(width, height) || levels > 1 || format != D3DFMT_A8R8G8B8
            || (pool != D3DPOOL_DEFAULT && pool != D3DPOOL_MANAGED)))
        hr = D3DERR_INVALIDCALL;
    if (Failed(hr))
        return Log("CreateTexture", arguments, hr);
    auto texture = std::make_shared<RecordingTexture>(m_recorder, m_recorder->NewName("Texture"),
        SurfaceDesc(format, usage, pool, D3DMULTISAMPLE_NONE, width, height));
    // Only default-pool textures are tracked, because only they block a plain Reset.
    if (pool == D3DPOOL_DEFAULT)
        Track(texture);
    result = texture;
    return Log("CreateTexture", arguments, D3D_OK, texture->Name());
}

HRESULT RecordingDevice::CreateVertexBuffer(
    uint32_t length, uint32_t usage, uint32_t fvf, D3DPOOL pool, VertexBufferPtr& result)
{
    result.reset();
    std::string arguments = Join({ std::to_string(length), Hex(usage), Hex(fvf), PoolName(pool) });
    HRESULT hr = Scripted("CreateVertexBuffer");
    // Empty buffers and pools other than default and managed are refused.
    if (Succeeded(hr) && (length == 0 || (pool != D3DPOOL_DEFAULT && pool != D3DPOOL_MANAGED)))
        hr = D3DERR_INVALIDCALL;
    if (Failed(hr))
        return Log("CreateVertexBuffer", arguments, hr);
    auto buffer = std::make_shared<RecordingVertexBuffer>(m_recorder, m_recorder->NewName("VertexBuffer"),
        D3DVERTEXBUFFER_DESC { D3DFMT_UNKNOWN, D3DRTYPE_VERTEXBUFFER, usage, pool, length, fvf });
    if (pool == D3DPOOL_DEFAULT)
        Track(buffer);
    result = buffer;
    return Log("CreateVertexBuffer", arguments, D3D_OK, buffer->Name());
}

HRESULT RecordingDevice::CreateIndexBuffer(
    uint32_t length, uint32_t usage, D3DFORMAT format, D3DPOOL pool, IndexBufferPtr& result)
{
    result.reset();
    std::string arguments = Join({ std::to_string(length), Hex(usage), FormatName(format), PoolName(pool) });
    HRESULT hr = Scripted("CreateIndexBuffer");
    // Index buffers must also declare 16-bit or 32-bit indices.
    if (Succeeded(hr)
        && (length == 0 || (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32)
            || (pool != D3DPOOL_DEFAULT && pool != D3DPOOL_MANAGED)))
        hr = D3DERR_INVALIDCALL;
    if (Failed(hr))
        return Log("CreateIndexBuffer", arguments, hr);
    auto buffer = std::make_shared<RecordingIndexBuffer>(m_recorder, m_recorder->NewName("IndexBuffer"),
        D3DINDEXBUFFER_DESC { format, D3DRTYPE_INDEXBUFFER, usage, pool, length });
    if (pool == D3DPOOL_DEFAULT)
        Track(buffer);
    result = buffer;
    return Log("CreateIndexBuffer", arguments, D3D_OK, buffer->Name());
}

HRESULT RecordingDevice::CreateRenderTarget(uint32_t width, uint32_t height, D3DFORMAT format,
    D3DMULTISAMPLE_TYPE multiSample, uint32_t multiSampleQuality, int32_t lockable, SurfacePtr& result)
{
    result.reset();
    std::string arguments = Join({ std::to_string(width), std::to_string(height), FormatName(format),
        std::to_string(multiSample), std::to_string(multiSampleQuality), Int(lockable) });
    HRESULT hr = Scripted("CreateRenderTarget");
    // Lockable render targets are refused, as is any multisample type the options do not offer.
    if (Succeeded(hr)
        && (!ValidSize(width, height) || !ValidColorFormat(format) || lockable
            || !OffersSamples(multiSample)))
        hr = D3DERR_INVALIDCALL;
    if (Failed(hr))
        return Log("CreateRenderTarget", arguments, hr);
    auto surface = std::make_shared<RecordingSurface>(m_recorder, m_recorder->NewName("Surface"), true,
        RecordingSurface::Kind::Color,
        SurfaceDesc(format, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, multiSample, width, height));
    // Render targets are always in the default pool, so they are always tracked for Reset.
    Track(surface);
    result = surface;
    return Log("CreateRenderTarget", arguments, D3D_OK, surface->Name());
}

HRESULT RecordingDevice::CreateDepthStencilSurface(uint32_t width, uint32_t height, D3DFORMAT format,
    D3DMULTISAMPLE_TYPE multiSample, uint32_t multiSampleQuality, int32_t discard, SurfacePtr& result)
{
    result.reset();
    std::string arguments = Join({ std::to_string(width), std::to_string(height), FormatName(format),
        std::to_string(multiSample), std::to_string(multiSampleQuality), Int(discard) });
    HRESULT hr = Scripted("CreateDepthStencilSurface");
    // D24S8 is the only depth format accepted, matching CheckPresentParameters.
    if (Succeeded(hr) && (!ValidSize(width, height) || format != D3DFMT_D24S8 || !OffersSamples(multiSample)))
        hr = D3DERR_INVALIDCALL;
    if (Failed(hr))
        return Log("CreateDepthStencilSurface", arguments, hr);
    auto surface = std::make_shared<RecordingSurface>(m_recorder, m_recorder->NewName("Surface"), true,
        RecordingSurface::Kind::DepthStencil,
        SurfaceDesc(format, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT, multiSample, width, height));
    Track(surface);
    result = surface;
    return Log("CreateDepthStencilSurface", arguments, D3D_OK, surface->Name());
}

HRESULT RecordingDevice::CreateOffscreenPlainSurface(
    uint32_t width, uint32_t height, D3DFORMAT format, D3DPOOL pool, SurfacePtr& result)
{
    result.reset();
    std::string arguments
        = Join({ std::to_string(width), std::to_string(height), FormatName(format), PoolName(pool) });
    HRESULT hr = Scripted("CreateOffscreenPlainSurface");
    // Plain surfaces live only in system-memory or scratch pools, and they are the only surfaces
    // that LockRect accepts.
    if (Succeeded(hr)
        && (!ValidSize(width, height) || !ValidPlainFormat(format)
            || (pool != D3DPOOL_SYSTEMMEM && pool != D3DPOOL_SCRATCH)))
        hr = D3DERR_INVALIDCALL;
    if (Failed(hr))
        return Log("CreateOffscreenPlainSurface", arguments, hr);
    auto surface = std::make_shared<RecordingSurface>(m_recorder, m_recorder->NewName("Surface"), true,
        RecordingSurface::Kind::SystemMemory,
        SurfaceDesc(format, 0, pool, D3DMULTISAMPLE_NONE, width, height));
    // These surfaces are not tracked, since they do not block a Reset.
    result = surface;
    return Log("CreateOffscreenPlainSurface", arguments, D3D_OK, surface->Name());
}

// A surface from any other device gives null, which every caller treats as an invalid call.
RecordingSurface* RecordingDevice::OwnSurface(const SurfacePtr& surface) const
{
    return dynamic_cast<RecordingSurface*>(surface.get());
}

HRESULT RecordingDevice::SetRenderTarget(uint32_t index, const SurfacePtr& target)
{
    std::string arguments = Join({ std::to_string(index), NameOf(target) });
    RecordingSurface* own = OwnSurface(target);
    // Only slot 0 exists, and it takes only colour surfaces.
    if (index != 0 || !own || own->GetKind() != RecordingSurface::Kind::Color)
        return Log("SetRenderTarget", arguments, D3DERR_INVALIDCALL);
    m_renderTarget = std::static_pointer_cast<RecordingSurface>(target);
    return Log("SetRenderTarget", arguments, D3D_OK);
}

HRESULT RecordingDevice::SetDepthStencilSurface(const SurfacePtr& surface)
{
    RecordingSurface* own = OwnSurface(surface);
    // A null surface unbinds depth-stencil; any non-null surface must be a recording
    // depth-stencil.
    if (surface && (!own || own->GetKind() != RecordingSurface::Kind::DepthStencil))
        return Log("SetDepthStencilSurface", NameOf(surface), D3DERR_INVALIDCALL);
    m_depthStencil = std::static_pointer_cast<RecordingSurface>(surface);
    return Log("SetDepthStencilSurface", NameOf(surface), D3D_OK);
}

HRESULT RecordingDevice::GetBackBuffer(
    uint32_t swapChain, uint32_t index, D3DBACKBUFFER_TYPE type, SurfacePtr& result)
{
    result.reset();
    std::string arguments = Join({ std::to_string(swapChain), std::to_string(index), std::to_string(type) });
    // The back buffer is the only one, so any other chain, index or type is refused.
    HRESULT hr = Scripted("GetBackBuffer");
    if (Succeeded(hr) && (swapChain != 0 || index != 0 || type != D3DBACKBUFFER_TYPE_MONO))
        hr = D3DERR_INVALIDCALL;
    if (Failed(hr))
        return Log("GetBackBuffer", arguments, hr);
    result = m_backBuffer;
    return Log("GetBackBuffer", arguments, D3D_OK, m_backBuffer->Name());
}

HRESULT RecordingDevice::GetRenderTargetData(const SurfacePtr& renderTarget, const SurfacePtr& destination)
{
    std::string arguments = Join({ NameOf(renderTarget), NameOf(destination) });
    HRESULT hr = Scripted("GetRenderTargetData");
    if (Failed(hr))
        return Log("GetRenderTargetData", arguments, hr);
    RecordingSurface* source = OwnSurface(renderTarget);
    RecordingSurface* dest = OwnSurface(destination);
    // Only a single-sampled colour surface can be read, only into an unlocked system-memory
    // surface of the same size.
    if (!source || !dest || source->GetKind() != RecordingSurface::Kind::Color
        || dest->GetKind() != RecordingSurface::Kind::SystemMemory
        || source->Desc().MultiSampleType != D3DMULTISAMPLE_NONE || dest->Locked()
        || source->Desc().Width != dest->Desc().Width || source->Desc().Height != dest->Desc().Height)
        return Log("GetRenderTargetData", arguments, D3DERR_INVALIDCALL);
    const D3DSURFACE_DESC& desc = source->Desc();
    // The rows are copied first, honouring each surface's own pitch, and then fixed up in place.
    CopyRows(source->Bits(), source->Pitch(), dest->Bits(), dest->Pitch(), desc.Width * 4, desc.Height);
    // An A8B8G8R8 destination wants red first, so red and blue are swapped; any other format is
    // passed through ClampToAlpha, the same treatment presented frames get.
    const bool redFirst = dest->Desc().Format == D3DFMT_A8B8G8R8;
    for (uint32_t y = 0; y < desc.Height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(dest->Bits() + size_t(y) * size_t(dest->Pitch()));
        if (redFirst)
            SwapRedBlue(row, desc.Width);
        else
            ClampToAlpha(row, desc.Width);
    }
    return Log("GetRenderTargetData", arguments, D3D_OK);
}

HRESULT RecordingDevice::StretchRect(const SurfacePtr& source, const RECT* sourceRect,
    const SurfacePtr& destination, const RECT* destRect, D3DTEXTUREFILTERTYPE filter)
{
    std::string arguments = Join({ NameOf(source), RectText(sourceRect), NameOf(destination),
        RectText(destRect), std::to_string(filter) });
    HRESULT hr = Scripted("StretchRect");
    if (Failed(hr))
        return Log("StretchRect", arguments, hr);
    RecordingSurface* s = OwnSurface(source);
    RecordingSurface* d = OwnSurface(destination);
    // The source and destination must be different colour surfaces, and the destination must be
    // single-sampled.
    if (!s || !d || s == d || s->GetKind() != RecordingSurface::Kind::Color
        || d->GetKind() != RecordingSurface::Kind::Color || d->Desc().MultiSampleType != D3DMULTISAMPLE_NONE)
        return Log("StretchRect", arguments, D3DERR_INVALIDCALL);
    std::optional<RECT> from = CheckedRect(sourceRect, s->Desc().Width, s->Desc().Height);
    std::optional<RECT> to = CheckedRect(destRect, d->Desc().Width, d->Desc().Height);
    if (!from || !to)
        return Log("StretchRect", arguments, D3DERR_INVALIDCALL);
    int32_t sw = from->right - from->left;
    int32_t sh = from->bottom - from->top;
    int32_t dw = to->right - to->left;
    int32_t dh = to->bottom - to->top;
    // A multisampled source can only be copied at the same size, as on the OpenGL device.
    if (s->Desc().MultiSampleType != D3DMULTISAMPLE_NONE && (sw != dw || sh != dh))
        return Log("StretchRect", arguments, D3DERR_INVALIDCALL);
    // Sampling is always nearest-pixel, whatever filter is given. With a source height of 4 and a
    // destination height of 8, destination rows 0 to 7 read source rows 0,0,1,1,2,2,3,3.
    for (int32_t y = 0; y < dh; ++y) {
        // The product is computed in 64 bits so that large surfaces do not overflow before the
        // division.
        int32_t sy = from->top + int32_t(int64_t(y) * sh / dh);
        for (int32_t x = 0; x < dw; ++x) {
            int32_t sx = from->left + int32_t(int64_t(x) * sw / dw);
            std::memcpy(d->Bits() + size_t(to->top + y) * size_t(d->Pitch()) + size_t(to->left + x) * 4,
                s->Bits() + size_t(sy) * size_t(s->Pitch()) + size_t(sx) * 4, 4);
        }
    }
    return Log("StretchRect", arguments, D3D_OK);
}

HRESULT RecordingDevice::SetFVF(uint32_t fvf)
{
    if (!m_stateRecorder.Record(FvfCall { fvf }))
        m_state.Fvf = fvf;
    return Log("SetFVF", Hex(fvf), D3D_OK);
}

HRESULT RecordingDevice::SetStreamSource(
    uint32_t stream, const VertexBufferPtr& buffer, uint32_t offset, uint32_t stride)
{
    std::string arguments
        = Join({ std::to_string(stream), NameOf(buffer), std::to_string(offset), std::to_string(stride) });
    // Only stream 0 exists, and it takes only recording vertex buffers or null.
    if (stream != 0 || (buffer && !dynamic_cast<RecordingVertexBuffer*>(buffer.get())))
        return Log("SetStreamSource", arguments, D3DERR_INVALIDCALL);
    if (!m_stateRecorder.Record(StreamSourceCall { stream, buffer, offset, stride })) {
        m_state.StreamSource = buffer;
        m_state.StreamOffset = offset;
        m_state.StreamStride = stride;
    }
    return Log("SetStreamSource", arguments, D3D_OK);
}

HRESULT RecordingDevice::SetIndices(const IndexBufferPtr& buffer)
{
    // Only recording index buffers or null can be bound.
    if (buffer && !dynamic_cast<RecordingIndexBuffer*>(buffer.get()))
        return Log("SetIndices", NameOf(buffer), D3DERR_INVALIDCALL);
    if (!m_stateRecorder.Record(IndicesCall { buffer }))
        m_state.Indices = buffer;
    return Log("SetIndices", NameOf(buffer), D3D_OK);
}

HRESULT RecordingDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, int32_t baseVertexIndex,
    uint32_t minVertexIndex, uint32_t numVertices, uint32_t startIndex, uint32_t primitiveCount)
{
    std::string arguments = Join({ PrimitiveName(type), Int(baseVertexIndex), std::to_string(minVertexIndex),
        std::to_string(numVertices), std::to_string(startIndex), std::to_string(primitiveCount) });
    // The script is consulted before the bindings are checked, so a scripted failure needs no
    // valid state.
    HRESULT hr = Scripted("DrawIndexedPrimitive");
    if (Failed(hr))
        return Log("DrawIndexedPrimitive", arguments, hr);
    // BindIndexedDraw checks the bound buffers, FVF and ranges against the draw, and gives nullopt
    // when any of them is wrong.
    auto bound = BindIndexedDraw<RecordingVertexBuffer, RecordingIndexBuffer>(
        m_state, type, baseVertexIndex, startIndex, primitiveCount);
    // Drawing outside a scene is refused, just as a bad binding is.
    if (!m_inScene || !bound)
        return Log("DrawIndexedPrimitive", arguments, D3DERR_INVALIDCALL);
    const IndexedDraw& draw = bound->Draw;

    RecordedDraw recorded;
    recorded.Device = Name();
    recorded.Type = type;
    recorded.BaseVertexIndex = baseVertexIndex;
    recorded.MinVertexIndex = minVertexIndex;
    recorded.NumVertices = numVertices;
    recorded.StartIndex = startIndex;
    recorded.PrimitiveCount = primitiveCount;
    // The FVF and stride travel with the draw so that RecordedDraw::Vertex can decode the copied
    // bytes later.
    recorded.Fvf = m_state.Fvf;
    recorded.Stride = m_state.StreamStride;
    uint32_t highest = 0;
    const uint8_t* p = draw.IndexData + size_t(startIndex) * draw.IndexSize;
    // IndexCount indices of IndexSize bytes each are read from startIndex on, and the highest one
    // fixes how many vertex bytes to keep.
    for (uint32_t i = 0; i < draw.IndexCount; ++i, p += draw.IndexSize) {
        uint32_t index = 0;
        std::memcpy(&index, p, draw.IndexSize);
        recorded.Indices.push_back(index);
        highest = std::max(highest, index);
    }
    // The copy starts at the vertex that index 0 refers to: the stream offset plus baseVertexIndex
    // strides.
    size_t first = size_t(m_state.StreamOffset) + size_t(int64_t(baseVertexIndex) * m_state.StreamStride);
    // Bytes are kept up to the end of the highest referenced vertex. With stride 32, layout size
    // 28 and highest index 9, that is 9*32 + 28 = 316 bytes.
    size_t bytes = size_t(highest) * m_state.StreamStride + bound->Layout.Size;
    const uint8_t* data = bound->Vertices->Store().Data() + first;
    recorded.Vertices.assign(data, data + bytes);
    m_recorder->AddDraw(std::move(recorded));
    return Log("DrawIndexedPrimitive", arguments, D3D_OK);
}

HRESULT RecordingDevice::BeginStateBlock()
{
    HRESULT result = Scripted("BeginStateBlock");
    // The state recorder decides whether a block may begin, for example when one is already open.
    if (Succeeded(result))
        result = m_stateRecorder.Begin();
    return Log("BeginStateBlock", "", result);
}

HRESULT RecordingDevice::EndStateBlock(StateBlockPtr& result)
{
    result.reset();
    HRESULT hr = Scripted("EndStateBlock");
    std::vector<RecordedCall> calls;
    // A scripted failure still ends the recording, as the caller will not end it again.
    HRESULT ended = m_stateRecorder.End(calls);
    if (Succeeded(hr))
        hr = ended;
    if (Failed(hr))
        return Log("EndStateBlock", "", hr);
    auto block = std::make_shared<RecordingStateBlock>(
        m_recorder, m_recorder->NewName("StateBlock"), weak_from_this(), std::move(calls));
    // State blocks are tracked, so a plain Reset is refused while any of them is alive.
    Track(block);
    result = block;
    return Log("EndStateBlock", "", D3D_OK, block->Name());
}

// --- RecordingSystem ---------------------------------------------------------------------

RecordingSystem::RecordingSystem(RecorderPtr recorder, std::string name, bool extended)
    : RecordingObject(std::move(recorder), std::move(name), false)
    , m_extended(extended)
{ }

HRESULT RecordingSystem::GetDeviceCaps(uint32_t adapter, D3DDEVTYPE deviceType, D3DCAPS9& caps)
{
    std::string arguments = Join({ std::to_string(adapter), std::to_string(deviceType) });
    HRESULT result = Scripted("GetDeviceCaps");
    if (Succeeded(result) && adapter != D3DADAPTER_DEFAULT)
        result = D3DERR_INVALIDCALL;
    if (Succeeded(result)) {
        // The caps come from the recorder's options, so tests can vary the texture limit, light
        // count and device caps.
        const RecordingOptions& o = m_recorder->Options();
        caps = {};
        caps.DeviceType = D3DDEVTYPE_HAL;
        caps.DevCaps = o.DevCaps;
        caps.MaxTextureWidth = o.MaxTextureWidth;
        // The maximum height mirrors the width, as on the OpenGL system.
        caps.MaxTextureHeight = o.MaxTextureWidth;
        caps.MaxActiveLights = o.MaxActiveLights;
        caps.MaxPrimitiveCount = 0xFFFFFF;
        caps.MaxVertexIndex = 0xFFFFFF;
    }
    return Log("GetDeviceCaps", arguments, result);
}

HRESULT RecordingSystem::CheckDeviceMultiSampleType(uint32_t adapter, D3DDEVTYPE deviceType, D3DFORMAT format,
    int32_t windowed, D3DMULTISAMPLE_TYPE type, uint32_t* qualityLevels)
{
    std::string arguments = Join({ std::to_string(adapter), std::to_string(deviceType), FormatName(format),
        Int(windowed), std::to_string(type) });
    // The quality count is cleared before anything else, so every failure leaves it at 0.
    if (qualityLevels)
        *qualityLevels = 0;
    HRESULT result = Scripted("CheckDeviceMultiSampleType");
    if (Succeeded(result)) {
        bool offered = OffersSamples(m_recorder->Options().SampleCounts, type);
        // The adapter is checked before availability, so a wrong adapter is an invalid call even
        // for types that are not offered.
        if (adapter != D3DADAPTER_DEFAULT)
            result = D3DERR_INVALIDCALL;
        else if (!offered || !ValidColorFormat(format))
            result = D3DERR_NOTAVAILABLE;
        else if (qualityLevels)
            *qualityLevels = 1;
    }
    return Log("CheckDeviceMultiSampleType", arguments, result);
}

// Shared by CreateDevice and CreateDeviceEx. It logs under the given method and fails without a
// device when the script, the adapter or the device's own initialisation refuses.
HRESULT RecordingSystem::Create(std::string_view method, bool extendedDevice, uint32_t adapter,
    D3DDEVTYPE deviceType, WindowHandle focusWindow, uint32_t behaviorFlags,
    D3DPRESENT_PARAMETERS& parameters, DevicePtr& result)
{
    result.reset();
    std::string arguments = Join({ std::to_string(adapter), std::to_string(deviceType),
        PointerText(focusWindow), Hex(behaviorFlags), PresentParametersText(parameters) });
    HRESULT hr = Scripted(method);
    if (Succeeded(hr) && adapter != D3DADAPTER_DEFAULT)
        hr = D3DERR_INVALIDCALL;
    if (Failed(hr))
        return Log(method, arguments, hr);
    auto device
        = std::make_shared<RecordingDevice>(m_recorder, m_recorder->NewName("Device"), extendedDevice);
    // An initialisation failure, such as invalid present parameters, is logged with its own
    // result, and the device is dropped unreturned.
    hr = device->Initialise(parameters);
    if (Failed(hr))
        return Log(method, arguments, hr);
    result = device;
    return Log(method, arguments, D3D_OK, device->Name());
}

HRESULT RecordingSystem::CreateDevice(uint32_t adapter, D3DDEVTYPE deviceType, WindowHandle focusWindow,
    uint32_t behaviorFlags, D3DPRESENT_PARAMETERS& parameters, DevicePtr& result)
{
    // A plain CreateDevice on an extended system answers extended calls only when the options say
    // so.
    bool extendedDevice = m_extended && m_recorder->Options().PlainDevicesAnswerExtendedCalls;
    return Create(
        "CreateDevice", extendedDevice, adapter, deviceType, focusWindow, behaviorFlags, parameters, result);
}

HRESULT RecordingSystem::CreateDeviceEx(uint32_t adapter, D3DDEVTYPE deviceType, WindowHandle focusWindow,
    uint32_t behaviorFlags, D3DPRESENT_PARAMETERS& parameters, D3DDISPLAYMODEEX* fullscreenMode,
    DevicePtr& result)
{
    // Only extended systems make extended devices, and only in windowed mode.
    if (!m_extended || fullscreenMode) {
        result.reset();
        return Log("CreateDeviceEx",
            Join({ std::to_string(adapter), std::to_string(deviceType), PointerText(focusWindow),
                Hex(behaviorFlags), PresentParametersText(parameters), PointerText(fullscreenMode) }),
            D3DERR_INVALIDCALL);
    }
    return Create(
        "CreateDeviceEx", true, adapter, deviceType, focusWindow, behaviorFlags, parameters, result);
}

// --- RecordingRuntime --------------------------------------------------------------------

RecordingRuntime::RecordingRuntime(RecordingOptions options)
    : m_recorder(std::make_shared<Recorder>(std::move(options)))
{ }

SystemPtr RecordingRuntime::Direct3DCreate9(uint32_t sdkVersion)
{
    std::string line = Cat({ "Direct3DCreate9(", Hex(sdkVersion), ")" });
    // The runtime logs through the Recorder directly, under the object name "Runtime", since no
    // recording object exists yet to log for it.
    HRESULT result = m_recorder->Scripted("Runtime", "Direct3DCreate9");
    // The top bit of the SDK version only asks for the debug runtime and is ignored. A disabled
    // export or a wrong version overrides any scripted result, which has still been used up.
    if (!m_recorder->Options().ExportsDirect3DCreate9 || (sdkVersion & 0x7FFFFFFFu) != D3D_SDK_VERSION)
        result = D3DERR_INVALIDCALL;
    if (Failed(result)) {
        m_recorder->Add(line + " = " + ResultName(result));
        return nullptr;
    }
    // Systems made by Direct3DCreate9 are never extended.
    auto system = std::make_shared<RecordingSystem>(m_recorder, m_recorder->NewName("System"), false);
    m_recorder->Add(line + " -> " + system->Name());
    return system;
}

HRESULT RecordingRuntime::Direct3DCreate9Ex(uint32_t sdkVersion, SystemPtr& result)
{
    result.reset();
    std::string line = Cat({ "Direct3DCreate9Ex(", Hex(sdkVersion), ")" });
    HRESULT hr = m_recorder->Scripted("Runtime", "Direct3DCreate9Ex");
    // The extended entry point follows the same rules but reports its failure as an HRESULT rather
    // than a null system.
    if (!m_recorder->Options().ExportsDirect3DCreate9Ex || (sdkVersion & 0x7FFFFFFFu) != D3D_SDK_VERSION)
        hr = D3DERR_INVALIDCALL;
    if (Failed(hr)) {
        m_recorder->Add(line + " = " + ResultName(hr));
        return hr;
    }
    // Systems made here are extended, so CreateDeviceEx and the extended device calls work on
    // them.
    auto system = std::make_shared<RecordingSystem>(m_recorder, m_recorder->NewName("System"), true);
    m_recorder->Add(line + " -> " + system->Name());
    result = system;
    return D3D_OK;
}

} // namespace platform::gpu
