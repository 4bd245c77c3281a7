// JPEG through libjpeg-turbo over bytes in memory. libjpeg reports errors by longjmp, so each
// step that can fail runs in a small function of its own whose frame holds nothing with a
// destructor; the objects that need releasing live in the caller, behind RAII guards.

#include "platform/raster/codecs/CodecDetail.h"
#include "platform/raster/codecs/Premultiply.h"
#include "platform/raster/codecs/RowReducer.h"

#include <csetjmp>
#include <cstdio>
#include <jerror.h>
#include <jpeglib.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace platform::raster::detail {
namespace {

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf* jump; // the frame of the step that is running
};

[[noreturn]] void ErrorExit(j_common_ptr info)
{
    std::longjmp(*reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

void OutputMessage(j_common_ptr) { }

// The errors of `info` (a compressor or a decompressor) jump to `jump`, the frame of the
// step that is running; its messages are dropped.
template <class Info> void InstallErrorManager(Info& info, ErrorManager& error, std::jmp_buf& jump)
{
    error.jump = &jump;
    jpeg_std_error(&error.pub);
    error.pub.error_exit = ErrorExit;
    error.pub.output_message = OutputMessage;
    info.err = &error.pub;
}

// ---- Decoding ------------------------------------------------------------------------------

static_assert(kMaxJpegSide == JPEG_MAX_DIMENSION, "the side libjpeg reads and writes");

constexpr JOCTET kEndOfImage[2] = { 0xFF, JPEG_EOI };

// libjpeg is handed the file a piece at a time, and a decode's cancel flag is asked before
// each piece: everything the library reads comes through here (markers, the bytes between
// them, a scan's data, the segments it passes over), so that a decode stops within a piece
// wherever it is, also in hundreds of megabytes of empty segments or of bytes that are no
// marker, where libjpeg reports no progress.
constexpr size_t kPieceBytes = size_t { 64 } * 1024;

struct SourceManager {
    jpeg_source_mgr pub;
    Bytes data;
    size_t next; // where the next piece starts
    bool ranDry; // the data ended early and an end marker was supplied in its place
};

// A progressive picture passes its whole coefficient store once per scan, and a small file
// can hold thousands of scans: past this many the file is refused. Real encoders write about
// ten.
constexpr int kMaxScans = 256;
// What libjpeg takes besides the coefficients it keeps: rows of samples in proportion to the
// picture's width, under 10 MB for the widest picture of four components at the highest
// sampling.
constexpr uint64_t kWorkingMemory = uint64_t { 32 } << 20;

struct Decompressor {
    jpeg_decompress_struct info; // first: the library's pointer to it is one to the whole
    ErrorManager error;
    SourceManager source;
    jpeg_progress_mgr progress;
    const std::atomic<bool>* cancel; // asked before each piece and at every step reported
};

/// Ends the step that is running as a failure: cancelled, or refused by a guard of ours.
[[noreturn]] void Stop(j_common_ptr info)
{
    info->err->msg_code = JERR_NOTIMPL;
    ErrorExit(info);
}

void InitSource(j_decompress_ptr) { }
void TermSource(j_decompress_ptr) { }

boolean FillInputBuffer(j_decompress_ptr info)
{
    auto* d = reinterpret_cast<Decompressor*>(info);
    if (Cancelled(d->cancel))
        Stop(reinterpret_cast<j_common_ptr>(info));
    SourceManager& source = d->source;
    if (source.next >= source.data.size()) {
        source.ranDry = true;
        source.pub.next_input_byte = kEndOfImage;
        source.pub.bytes_in_buffer = sizeof kEndOfImage;
        return TRUE;
    }
    const size_t piece = std::min(kPieceBytes, source.data.size() - source.next);
    source.pub.next_input_byte = source.data.data() + source.next;
    source.pub.bytes_in_buffer = piece;
    source.next += piece;
    return TRUE;
}

void SkipInputData(j_decompress_ptr info, long count)
{
    if (count <= 0)
        return;
    SourceManager& source = reinterpret_cast<Decompressor*>(info)->source;
    const auto skip = size_t(count);
    if (skip <= source.pub.bytes_in_buffer) {
        source.pub.next_input_byte += skip;
        source.pub.bytes_in_buffer -= skip;
        return;
    }
    // On past the piece in hand: the next piece starts where the skip ends, asked for as any.
    const size_t beyond = skip - source.pub.bytes_in_buffer;
    const size_t left = source.data.size() - std::min(source.next, source.data.size());
    source.next = beyond >= left ? source.data.size() : source.next + beyond;
    source.pub.bytes_in_buffer = 0;
    FillInputBuffer(info);
}

// libjpeg reports its progress at every scanline it hands out and every row of blocks it
// reads, also while a progressive picture reads all its scans before its first scanline. The
// count of scans is the second guard: the walk of the markers counts them before any is read.
void MonitorProgress(j_common_ptr info)
{
    if (!info->is_decompressor)
        return;
    auto* d = reinterpret_cast<Decompressor*>(info);
    if (d->info.input_scan_number > kMaxScans || Cancelled(d->cancel))
        Stop(info);
}

struct DecompressorDelete {
    void operator()(Decompressor* d) const
    {
        jpeg_destroy_decompress(&d->info); // safe on a zeroed or half-made object
        delete d;
    }
};
using DecompressorPtr = std::unique_ptr<Decompressor, DecompressorDelete>;

bool ReadHeader(Decompressor* d, Bytes data)
{
    std::jmp_buf jump;
    if (setjmp(jump))
        return false;
    InstallErrorManager(d->info, d->error, jump);
    jpeg_create_decompress(&d->info);
    // No coefficient store until the layout is known (DecoderMemory).
    d->info.mem->max_memory_to_use = long(kWorkingMemory);
    d->progress.progress_monitor = MonitorProgress;
    d->info.progress = &d->progress;
    d->source.pub.init_source = InitSource;
    d->source.pub.fill_input_buffer = FillInputBuffer;
    d->source.pub.skip_input_data = SkipInputData;
    d->source.pub.resync_to_restart = jpeg_resync_to_restart;
    d->source.pub.term_source = TermSource;
    d->source.pub.next_input_byte = nullptr;
    d->source.pub.bytes_in_buffer = 0;
    d->source.data = data;
    d->source.next = 0;
    d->info.src = &d->source.pub;
    return jpeg_read_header(&d->info, TRUE) == JPEG_HEADER_OK;
}

// The markers the walks look for (jpeglib.h names only some).
constexpr uint8_t kStartOfImage = 0xD8;
constexpr uint8_t kStartOfScan = 0xDA;
constexpr uint8_t kTemporary = 0x01;

/// A start of frame: SOF0 ... SOF15 but for the define-Huffman-table, JPG and
/// define-arithmetic-coding markers among them.
bool IsFrameHeader(uint8_t marker)
{
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

/// The markers of a JPEG file as libjpeg meets them, from after its start of image: the bytes
/// that are no marker (between segments, and a scan's data) are passed over at memchr's pace,
/// as are fill bytes, stuffed zeros and the markers without a segment (restarts, TEM). Given a
/// flag, the walk asks it each time it has passed another piece of the file.
class MarkerWalk {
public:
    explicit MarkerWalk(Bytes data, const std::atomic<bool>* cancel = nullptr)
        : m_data(data)
        , m_cancel(cancel)
    { }

    /// The next marker that has a segment or starts or ends an image, At() just past its code;
    /// nothing once the data ends (At() is then where it ended, or the place beyond it a
    /// segment's length led to) or the flag was found raised.
    std::optional<uint8_t> Next()
    {
        const uint64_t size = m_data.size();
        bool afterFill = false; // the byte at m_at follows a 0xFF
        for (;;) {
            if (m_cancel && m_at >= m_question) {
                if (detail::Cancelled(m_cancel)) {
                    m_cancelled = true;
                    return std::nullopt;
                }
                m_question = m_at + kPieceBytes;
            }
            if (m_at >= size)
                return std::nullopt;
            const uint64_t stop = m_cancel ? std::min(size, m_question) : size;
            if (!afterFill) {
                const void* fill = std::memchr(m_data.data() + m_at, 0xFF, size_t(stop - m_at));
                if (!fill) {
                    m_at = stop;
                    continue;
                }
                m_at = uint64_t(static_cast<const uint8_t*>(fill) - m_data.data()) + 1;
                afterFill = true;
            }
            while (m_at < stop && m_data[m_at] == 0xFF)
                ++m_at;
            if (m_at == stop)
                continue;
            const uint8_t code = m_data[m_at++];
            afterFill = false;
            if (code == 0 || (code >= JPEG_RST0 && code <= JPEG_RST0 + 7) || code == kTemporary)
                continue; // a stuffed byte, or a marker without a segment
            return code;
        }
    }
    [[nodiscard]] uint64_t At() const { return m_at; }
    /// Goes on from `at`, past the segment of the marker just met.
    void MoveTo(uint64_t at) { m_at = at; }
    [[nodiscard]] bool WasCancelled() const { return m_cancelled; }

private:
    Bytes m_data;
    const std::atomic<bool>* m_cancel;
    uint64_t m_at = 2; // after the start of image
    uint64_t m_question = 0; // where the walk asks next
    bool m_cancelled = false;
};

/// True when the file holds at most `most` scans, counted over its markers to its end of image
/// as libjpeg will meet them: a picture of too many scans is refused before the first is
/// decoded. False too when `cancel` is found raised on the way.
bool ScansWithin(Bytes data, int most, const std::atomic<bool>* cancel)
{
    MarkerWalk walk(data, cancel);
    int scans = 0;
    while (const std::optional<uint8_t> marker = walk.Next()) {
        if (*marker == kStartOfImage || *marker == JPEG_EOI)
            break; // libjpeg reads no further
        if (*marker == kStartOfScan && ++scans > most)
            return false;
        const uint64_t at = walk.At();
        if (!InRange(at, 2, data.size()))
            break;
        walk.MoveTo(at + std::max<uint16_t>(Be16(data, size_t(at)), 2));
    }
    return !walk.WasCancelled();
}

/// What libjpeg takes to decode the picture the headers declare, in the layout they declare:
/// its working memory and, when the picture comes in several scans (progressive, or its
/// components in scans of their own), every coefficient of every component, sized as libjpeg
/// sizes its store (each component's blocks rounded up to whole units of its sampling). The
/// largest picture of four components takes 512 MB of coefficients.
uint64_t DecoderMemory(const jpeg_decompress_struct& info)
{
    uint64_t bytes = kWorkingMemory;
    if (!info.progressive_mode && info.comps_in_scan == info.num_components)
        return bytes; // one scan, decoded as it is read
    const auto roundUp = [](uint64_t value, uint64_t step) { return (value + step - 1) / step * step; };
    for (int i = 0; i < info.num_components; ++i) {
        const jpeg_component_info& c = info.comp_info[i];
        bytes += roundUp(c.width_in_blocks, uint64_t(c.h_samp_factor))
            * roundUp(c.height_in_blocks, uint64_t(c.v_samp_factor)) * sizeof(JBLOCK);
    }
    return bytes;
}

bool IsCmyk(const Decompressor* d)
{
    return d->info.jpeg_color_space == JCS_CMYK || d->info.jpeg_color_space == JCS_YCCK;
}

/// Picks the output colour space and the smallest M/8 scale that still covers `minimum`.
bool ChooseScale(Decompressor* d, const ImageSize* minimum)
{
    std::jmp_buf jump;
    d->error.jump = &jump;
    if (setjmp(jump))
        return false;
    d->info.out_color_space = IsCmyk(d) ? JCS_CMYK : JCS_EXT_BGRA;
    d->info.scale_num = 1;
    d->info.scale_denom = 1;
    if (!minimum)
        return true;
    d->info.scale_denom = 8;
    for (unsigned m = 1; m <= 8; ++m) {
        d->info.scale_num = m;
        jpeg_calc_output_dimensions(&d->info);
        if (d->info.output_width >= JDIMENSION(std::max(minimum->width, 0))
            && d->info.output_height >= JDIMENSION(std::max(minimum->height, 0)))
            break;
    }
    return true;
}

bool Start(Decompressor* d)
{
    std::jmp_buf jump;
    d->error.jump = &jump;
    if (setjmp(jump))
        return false;
    return jpeg_start_decompress(&d->info) && !d->source.ranDry;
}

/// CMYK rows come out as C, M, Y, K bytes; Adobe's files store them inverted.
void CmykRowToArgb(uint32_t* row, size_t count, bool inverted)
{
    auto* bytes = reinterpret_cast<uint8_t*>(row);
    for (size_t i = 0; i < count; ++i) {
        uint32_t c = bytes[4 * i], m = bytes[4 * i + 1], y = bytes[4 * i + 2], k = bytes[4 * i + 3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        row[i] = 0xFF000000u | ((c * k / 255) << 16) | ((m * k / 255) << 8) | (y * k / 255);
    }
}

bool ReadRows(Decompressor* d, uint32_t* pixels)
{
    std::jmp_buf jump;
    d->error.jump = &jump;
    if (setjmp(jump))
        return false;
    const size_t width = d->info.output_width;
    const bool cmyk = d->info.out_color_space == JCS_CMYK;
    while (d->info.output_scanline < d->info.output_height) {
        uint32_t* row = pixels + size_t(d->info.output_scanline) * width;
        JSAMPROW rows[1] = { reinterpret_cast<JSAMPROW>(row) };
        if (jpeg_read_scanlines(&d->info, rows, 1) != 1)
            return false;
        if (d->source.ranDry)
            return false; // the rest would be filler, not picture
        if (cmyk)
            CmykRowToArgb(row, width, d->info.saw_Adobe_marker);
    }
    return true;
}

bool ReduceRows(Decompressor* d, uint32_t* row, RowReducer* reducer)
{
    std::jmp_buf jump;
    d->error.jump = &jump;
    if (setjmp(jump))
        return false;
    const size_t width = d->info.output_width;
    const bool cmyk = d->info.out_color_space == JCS_CMYK;
    while (!reducer->Done() && d->info.output_scanline < d->info.output_height) {
        JSAMPROW rows[1] = { reinterpret_cast<JSAMPROW>(row) };
        if (jpeg_read_scanlines(&d->info, rows, 1) != 1 || d->source.ranDry)
            return false;
        if (cmyk)
            CmykRowToArgb(row, width, d->info.saw_Adobe_marker);
        reducer->Push(row);
    }
    return reducer->Done();
}

DecompressorPtr OpenDecompressor(Bytes data, const std::atomic<bool>* cancel)
{
    DecompressorPtr d(new Decompressor());
    d->cancel = cancel;
    if (!ReadHeader(d.get(), data))
        return nullptr;
    if (!IsAcceptedSize(d->info.image_width, d->info.image_height))
        return nullptr;
    return d;
}

/// A decompressor whose headers are read, ready to decode: a picture of at most kMaxScans scans,
/// with the memory its layout takes. (Of component counts other than one, three or four, which
/// give no colours, libjpeg refuses the decode as it starts, before it takes any memory.)
DecompressorPtr OpenForDecode(Bytes data, const std::atomic<bool>* cancel)
{
    DecompressorPtr d = OpenDecompressor(data, cancel);
    if (!d)
        return nullptr;
    if (!ScansWithin(data, kMaxScans, cancel))
        return nullptr;
    d->info.mem->max_memory_to_use = long(DecoderMemory(d->info));
    return d;
}

// ---- Encoding ------------------------------------------------------------------------------

constexpr size_t kFirstOutputBlock = size_t { 64 } * 1024;

struct DestinationManager {
    jpeg_destination_mgr pub;
    std::vector<uint8_t>* out;
};

/// Makes the output `size` bytes long, keeping the first `used`; an allocation failure
/// becomes a libjpeg error (no exception may cross libjpeg's frames).
void GrowOutput(j_compress_ptr info, size_t used, size_t size)
{
    auto* dest = reinterpret_cast<DestinationManager*>(info->dest);
    bool grown = true;
    try {
        dest->out->resize(size);
    } catch (...) {
        grown = false;
    }
    if (!grown) {
        info->err->msg_code = JERR_OUT_OF_MEMORY;
        info->err->error_exit(reinterpret_cast<j_common_ptr>(info));
    }
    dest->pub.next_output_byte = dest->out->data() + used;
    dest->pub.free_in_buffer = size - used;
}

void InitDestination(j_compress_ptr info)
{
    GrowOutput(info, 0, kFirstOutputBlock);
}

boolean EmptyOutputBuffer(j_compress_ptr info)
{
    // Called when the whole buffer is full.
    const size_t used = reinterpret_cast<DestinationManager*>(info->dest)->out->size();
    GrowOutput(info, used, used * 2);
    return TRUE;
}

void TermDestination(j_compress_ptr info)
{
    auto* dest = reinterpret_cast<DestinationManager*>(info->dest);
    dest->out->resize(dest->out->size() - dest->pub.free_in_buffer);
}

struct Compressor {
    jpeg_compress_struct info;
    ErrorManager error;
    DestinationManager destination;
};

struct CompressorDelete {
    void operator()(Compressor* c) const
    {
        jpeg_destroy_compress(&c->info);
        delete c;
    }
};

bool Compress(Compressor* c, ImageView view, int quality, uint32_t* row, const std::atomic<bool>* cancel)
{
    std::jmp_buf jump;
    if (setjmp(jump))
        return false;
    InstallErrorManager(c->info, c->error, jump);
    jpeg_create_compress(&c->info);
    c->destination.pub.init_destination = InitDestination;
    c->destination.pub.empty_output_buffer = EmptyOutputBuffer;
    c->destination.pub.term_destination = TermDestination;
    c->info.dest = &c->destination.pub;
    c->info.image_width = JDIMENSION(view.width);
    c->info.image_height = JDIMENSION(view.height);
    c->info.input_components = 4;
    c->info.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&c->info);
    jpeg_set_quality(&c->info, quality, TRUE);
    jpeg_start_compress(&c->info, TRUE);
    const size_t width = size_t(view.width);
    while (c->info.next_scanline < c->info.image_height) {
        if (Cancelled(cancel))
            return false;
        UnpremultiplyPixels(view.pixels + size_t(c->info.next_scanline) * width, row, width);
        JSAMPROW rows[1] = { reinterpret_cast<JSAMPROW>(row) };
        jpeg_write_scanlines(&c->info, rows, 1);
    }
    jpeg_finish_compress(&c->info);
    return true;
}

/// One step of a row-by-row decode: the next row, converted to ARGB.
bool ReadOneRow(Decompressor* d, uint32_t* row)
{
    std::jmp_buf jump;
    d->error.jump = &jump;
    if (setjmp(jump))
        return false;
    JSAMPROW rows[1] = { reinterpret_cast<JSAMPROW>(row) };
    if (jpeg_read_scanlines(&d->info, rows, 1) != 1 || d->source.ranDry)
        return false;
    if (d->info.out_color_space == JCS_CMYK)
        CmykRowToArgb(row, d->info.output_width, d->info.saw_Adobe_marker);
    return true;
}

class JpegRowSource final : public RowSource {
public:
    explicit JpegRowSource(DecompressorPtr decompressor)
        : m_d(std::move(decompressor))
    { }
    ImageSize Size() const override
    {
        return { int32_t(m_d->info.output_width), int32_t(m_d->info.output_height) };
    }
    bool Next(uint32_t* row) override
    {
        return m_d->info.output_scanline < m_d->info.output_height && ReadOneRow(m_d.get(), row);
    }

private:
    DecompressorPtr m_d;
};

bool StartCompress(Compressor* c, jpeg_destination_mgr* destination, ImageSize size, int quality)
{
    std::jmp_buf jump;
    if (setjmp(jump))
        return false;
    InstallErrorManager(c->info, c->error, jump);
    jpeg_create_compress(&c->info);
    c->info.dest = destination;
    c->info.image_width = JDIMENSION(size.width);
    c->info.image_height = JDIMENSION(size.height);
    c->info.input_components = 4;
    c->info.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&c->info);
    jpeg_set_quality(&c->info, quality, TRUE);
    jpeg_start_compress(&c->info, TRUE);
    return true;
}

bool WriteOneRow(Compressor* c, uint32_t* row)
{
    std::jmp_buf jump;
    c->error.jump = &jump;
    if (setjmp(jump))
        return false;
    JSAMPROW rows[1] = { reinterpret_cast<JSAMPROW>(row) };
    return jpeg_write_scanlines(&c->info, rows, 1) == 1;
}

bool FinishCompress(Compressor* c)
{
    std::jmp_buf jump;
    c->error.jump = &jump;
    if (setjmp(jump))
        return false;
    jpeg_finish_compress(&c->info);
    return true;
}

// The row encoder's output goes into blocks of a fixed size, joined once at the end: a
// growing vector would move the whole file at each doubling and hold up to twice its size.
constexpr size_t kOutputBlock = size_t(1) << 20;

struct BlockDestination {
    jpeg_destination_mgr pub;
    std::vector<std::vector<uint8_t>>* blocks;
};

void NewBlock(j_compress_ptr info)
{
    auto* dest = reinterpret_cast<BlockDestination*>(info->dest);
    bool made = true;
    try {
        dest->blocks->emplace_back(kOutputBlock);
    } catch (...) {
        made = false;
    }
    if (!made) {
        info->err->msg_code = JERR_OUT_OF_MEMORY;
        info->err->error_exit(reinterpret_cast<j_common_ptr>(info));
    }
    dest->pub.next_output_byte = dest->blocks->back().data();
    dest->pub.free_in_buffer = kOutputBlock;
}

void InitBlocks(j_compress_ptr info)
{
    NewBlock(info);
}

boolean NextBlock(j_compress_ptr info)
{
    NewBlock(info);
    return TRUE;
}

void TermBlocks(j_compress_ptr info)
{
    auto* dest = reinterpret_cast<BlockDestination*>(info->dest);
    dest->blocks->back().resize(kOutputBlock - dest->pub.free_in_buffer);
}

} // namespace

struct JpegRowEncoder::State {
    std::vector<std::vector<uint8_t>> blocks;
    std::vector<uint32_t> row;
    std::unique_ptr<Compressor, CompressorDelete> compressor { new Compressor() };
    BlockDestination destination {};
    bool ok = false;
};

JpegRowEncoder::JpegRowEncoder(ImageSize size, int32_t quality)
    : m_size(size)
    , m_state(std::make_unique<State>())
{
    if (!IsAcceptedSize(uint64_t(std::max(size.width, 0)), uint64_t(std::max(size.height, 0))))
        return;
    m_state->row.resize(size_t(size.width));
    m_state->destination.blocks = &m_state->blocks;
    m_state->destination.pub.init_destination = InitBlocks;
    m_state->destination.pub.empty_output_buffer = NextBlock;
    m_state->destination.pub.term_destination = TermBlocks;
    m_state->ok = StartCompress(
        m_state->compressor.get(), &m_state->destination.pub, size, std::clamp(quality, 0, 100));
}

JpegRowEncoder::~JpegRowEncoder() = default;

bool JpegRowEncoder::Write(const uint32_t* row)
{
    if (!m_state->ok || m_written >= m_size.height)
        return m_state->ok = false;
    UnpremultiplyPixels(row, m_state->row.data(), m_state->row.size());
    m_state->ok = WriteOneRow(m_state->compressor.get(), m_state->row.data());
    ++m_written;
    return m_state->ok;
}

EncodedBytes JpegRowEncoder::Finish(const std::atomic<bool>* cancel)
{
    if (!m_state->ok || m_written != m_size.height || !FinishCompress(m_state->compressor.get()))
        return std::nullopt;
    m_state->ok = false;
    size_t total = 0;
    for (const std::vector<uint8_t>& block : m_state->blocks)
        total += block.size();
    std::vector<uint8_t> out;
    out.reserve(total);
    for (std::vector<uint8_t>& block : m_state->blocks) {
        if (Cancelled(cancel))
            return std::nullopt;
        out.insert(out.end(), block.begin(), block.end());
        block = {};
    }
    return out;
}

std::unique_ptr<RowSource> JpegRows(Bytes data, const std::atomic<bool>* cancel)
{
    DecompressorPtr d = OpenForDecode(data, cancel);
    if (!d || !ChooseScale(d.get(), nullptr) || !Start(d.get()))
        return nullptr;
    if (!IsAcceptedSize(d->info.output_width, d->info.output_height) || d->info.output_components != 4)
        return nullptr;
    return std::make_unique<JpegRowSource>(std::move(d));
}

bool JpegAtFullQuality(Bytes data, const std::atomic<bool>* cancel)
{
    DecompressorPtr d = OpenDecompressor(data, cancel);
    if (!d)
        return false;
    bool any = false;
    for (const JQUANT_TBL* table : d->info.quant_tbl_ptrs) {
        if (!table)
            continue;
        any = true;
        for (const UINT16 step : table->quantval)
            if (step != 1)
                return false;
    }
    return any;
}

DeclaredImage JpegReadDeclared(Bytes data)
{
    // The markers are walked as libjpeg reads them before the first scan, and the first frame
    // header tells the size.
    std::optional<ImageSize> size;
    MarkerWalk walk(data);
    for (;;) {
        const std::optional<uint8_t> marker = walk.Next();
        const uint64_t at = walk.At();
        if (!marker)
            return { size, at + 1 };
        if (*marker == kStartOfImage || *marker == JPEG_EOI)
            return { size, at };
        if (!InRange(at, 2, data.size()))
            return { size, at + 2 };
        // A length below its own two bytes skips nothing more, as libjpeg reads it.
        const uint16_t length = Be16(data, size_t(at));
        const uint64_t end = at + std::max<uint16_t>(length, 2);
        if (*marker == kStartOfScan)
            return { size, end };
        if (IsFrameHeader(*marker) && !size) {
            // Its length, precision, height, width and count of components, read whatever the
            // length says; one too short for them is refused after they are read.
            constexpr uint64_t kFields = 8;
            if (!InRange(at, kFields, data.size()))
                return { size, at + kFields };
            const uint16_t height = Be16(data, size_t(at) + 3);
            const uint16_t width = Be16(data, size_t(at) + 5);
            // Sides beyond what libjpeg takes (65500) are declared all the same: such a picture
            // is too large, not damaged.
            if (length < kFields || width == 0 || height == 0)
                return { std::nullopt, std::max(end, at + kFields) };
            size = ImageSize { width, height };
        }
        walk.MoveTo(end);
    }
}

std::optional<ImageSize> JpegReadSize(Bytes data, const std::atomic<bool>* cancel)
{
    DecompressorPtr d = OpenDecompressor(data, cancel);
    if (!d)
        return std::nullopt;
    return ImageSize { int32_t(d->info.image_width), int32_t(d->info.image_height) };
}

bool JpegDecode(
    Bytes data, std::optional<ImageSize> minimum, const PixelTarget& target, const std::atomic<bool>* cancel)
{
    DecompressorPtr d = OpenForDecode(data, cancel);
    if (!d || !ChooseScale(d.get(), minimum ? &*minimum : nullptr) || !Start(d.get()))
        return false;
    const ImageSize size { int32_t(d->info.output_width), int32_t(d->info.output_height) };
    if (!IsAcceptedSize(uint64_t(size.width), uint64_t(size.height)) || d->info.output_components != 4)
        return false;
    uint32_t* pixels = RequestPixels(target, size);
    return pixels && ReadRows(d.get(), pixels);
}

bool JpegDecodeReduced(Bytes data, ImageSize size, const PixelTarget& target, const std::atomic<bool>* cancel)
{
    DecompressorPtr d = OpenForDecode(data, cancel);
    if (!d || !ChooseScale(d.get(), &size) || !Start(d.get()))
        return false;
    const ImageSize scaled { int32_t(d->info.output_width), int32_t(d->info.output_height) };
    if (!IsAcceptedSize(uint64_t(scaled.width), uint64_t(scaled.height)) || d->info.output_components != 4
        || size.width > scaled.width || size.height > scaled.height || size.width < 1 || size.height < 1)
        return false;
    if (scaled == size) {
        uint32_t* pixels = RequestPixels(target, size);
        return pixels && ReadRows(d.get(), pixels);
    }
    std::vector<uint32_t> row(size_t(scaled.width));
    uint32_t* pixels = RequestPixels(target, size);
    if (!pixels)
        return false;
    RowReducer reducer(scaled, size, pixels);
    return ReduceRows(d.get(), row.data(), &reducer);
}

EncodedBytes JpegEncode(ImageView view, int32_t quality, const std::atomic<bool>* cancel)
{
    if (!IsEncodable(view))
        return std::nullopt;
    std::vector<uint8_t> out;
    std::vector<uint32_t> row(size_t(view.width));
    std::unique_ptr<Compressor, CompressorDelete> c(new Compressor());
    c->destination.out = &out;
    if (!Compress(c.get(), view, std::clamp(quality, 0, 100), row.data(), cancel))
        return std::nullopt;
    return out;
}

} // namespace platform::raster::detail
