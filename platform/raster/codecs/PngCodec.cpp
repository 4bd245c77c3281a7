// PNG read through libpng's row API, set up as its simplified API sets itself up (every bit
// depth, palette, transparency chunk and gamma to 8-bit BGRA), which alone lets us bound what
// libpng allocates. Written as 8-bit RGBA with zlib directly: the picture is cut into strips of
// rows, each filtered and compressed on its own thread, and the strips make one zlib stream.

#include "platform/raster/codecs/CodecDetail.h"
#include "platform/raster/codecs/Premultiply.h"
#include "platform/raster/codecs/RowReducer.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Threads.h"

#include <png.h>
#include <sched.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace platform::raster::detail {
namespace {

constexpr uint8_t kSignature[8] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
// No chunk is longer (a length with the top bit set is a damaged file).
constexpr uint32_t kMaxChunkLength = 0x7FFFFFFF;

// Deflate cannot expand data by more than this factor (258-byte matches in a few bits).
constexpr uint64_t kMaxDeflateRatio = 1032;

/// Sum of the IDAT lengths up to IEND, without reading past the data.
uint64_t CompressedBytes(Bytes data)
{
    uint64_t total = 0;
    size_t at = 8;
    while (InRange(at, 8, data.size())) {
        const uint32_t length = Be32(data, at);
        const bool idat = std::memcmp(&data[at + 4], "IDAT", 4) == 0;
        if (std::memcmp(&data[at + 4], "IEND", 4) == 0)
            break;
        const uint64_t available = data.size() - at - 8;
        if (idat)
            total += length < available ? length : available;
        if (uint64_t(length) + 12 > data.size() - at)
            break;
        at += size_t(length) + 12;
    }
    return total;
}

/// False when the compressed data is too short to hold the declared picture, which would
/// otherwise cost a full-size allocation before the decoder notices.
bool HasPlausibleData(Bytes data, const PngHeader& header)
{
    const uint64_t rowBytes = (uint64_t(header.size.width) * uint64_t(header.bitsPerPixel) + 7) / 8 + 1;
    const uint64_t raw = rowBytes * uint64_t(header.size.height);
    return CompressedBytes(data) * kMaxDeflateRatio + 64 >= raw;
}

// ---- reading ----------------------------------------------------------------------------------

// What libpng may take for itself whatever a file declares, set here rather than left to how the
// system's library was built: rows as wide as PngWidthLimit says for the file's samples, as
// many rows as the largest picture may have (it reads them one at a time), and 8 MB for the
// data of one chunk it keeps, which only a colour profile still is once the chunks we never use
// are passed over.
constexpr png_uint_32 kMaxLibraryRows = png_uint_32(kMaxImagePixels);
constexpr png_alloc_size_t kMaxChunkBytes = png_alloc_size_t(8) << 20;

// The ancillary chunks that shape the pixels, processed as the simplified API processes them.
// libpng reads any other chunk it knows (text, compressed text, suggested palettes, Exif ...)
// into memory of the length the chunk declares before it reads the chunk's bytes, and inflates
// compressed text to up to its chunk limit: a small file could ask for gigabytes. Passed over,
// they are read through a small buffer of libpng's own, as unknown chunks are.
constexpr png_byte kChunksUsed[] = {
    'b', 'K', 'G', 'D', 0, // background
    'c', 'H', 'R', 'M', 0, // chromaticities
    'g', 'A', 'M', 'A', 0, // gamma
    'i', 'C', 'C', 'P', 0, // colour profile
    's', 'B', 'I', 'T', 0, // significant bits
    's', 'R', 'G', 'B', 0, // sRGB
};

// A read given a cancel flag also asks it after each this many bytes of the file: a row can
// take many chunks of data that make no pixel.
constexpr size_t kCancellablePieceBytes = size_t(64) << 10;

// libpng reports errors by longjmp: the steps that can fail run in small functions whose
// frames hold nothing with a destructor, and the reader lives in the caller.
struct RowReader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    Bytes data;
    size_t at = 0;
    const std::atomic<bool>* cancel = nullptr;
    size_t unasked = 0; // bytes read since the flag was last asked
    int passes = 1;

    RowReader(Bytes bytes, const std::atomic<bool>* cancelFlag)
        : data(bytes)
        , cancel(cancelFlag)
    { }
    ~RowReader() { png_destroy_read_struct(&png, &info, nullptr); }
    RowReader(const RowReader&) = delete;
    RowReader& operator=(const RowReader&) = delete;
};

[[noreturn]] void RowError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void RowWarning(png_structp, png_const_charp) { }

void ReadFromMemory(png_structp png, png_bytep out, size_t count)
{
    auto* reader = static_cast<RowReader*>(png_get_io_ptr(png));
    if (count > reader->data.size() - reader->at)
        png_error(png, "the data ends early");
    reader->unasked += count;
    if (reader->unasked >= kCancellablePieceBytes) {
        reader->unasked = 0;
        if (Cancelled(reader->cancel))
            png_error(png, "cancelled");
    }
    std::memcpy(out, reader->data.data() + reader->at, count);
    reader->at += count;
}

/// The widest rows libpng is let read of the file: by its header's samples, and as for 16-bit
/// samples while the header is not at hand (libpng then fails on it all the same).
png_uint_32 LibraryRowPixels(Bytes data)
{
    const std::optional<PngHeader> header = PngReadHeader(data, SizeCheck::Declared);
    return PngWidthLimit(header ? header->bitDepth : 16);
}

/// Sets the reader's limits and reads the chunks up to the picture's data.
bool ReadChunks(RowReader* r)
{
    if (setjmp(png_jmpbuf(r->png)))
        return false;
    png_set_user_limits(r->png, LibraryRowPixels(r->data), kMaxLibraryRows);
    png_set_chunk_malloc_max(r->png, kMaxChunkBytes);
    png_set_keep_unknown_chunks(r->png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_keep_unknown_chunks(
        r->png, PNG_HANDLE_CHUNK_AS_DEFAULT, kChunksUsed, int(sizeof kChunksUsed / 5));
    // Damage in an ancillary chunk is passed over, as the simplified API passes it over.
    png_set_benign_errors(r->png, 1);
    png_set_read_fn(r->png, r, ReadFromMemory);
    png_read_info(r->png, r->info);
    return true;
}

/// Makes the library's reader and reads the chunks up to the picture's data.
bool ReadInfo(RowReader* r)
{
    r->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, RowError, RowWarning);
    if (!r->png)
        return false;
    r->info = png_create_info_struct(r->png);
    if (!r->info)
        return false;
    return ReadChunks(r);
}

/// Reads the headers and sets up 8-bit straight BGRA rows with the simplified API's transforms
/// for them: the file's gamma (sRGB when it names none, also for 16-bit samples, which every
/// other viewer reads so; libpng's default of linear light would show them far too bright)
/// brought to sRGB, 16-bit samples scaled, and an interlaced picture's passes put in place.
bool StartRows(RowReader* r)
{
    if (!ReadInfo(r))
        return false;
    if (setjmp(png_jmpbuf(r->png)))
        return false;
    const png_byte type = png_get_color_type(r->png, r->info);
    png_set_expand(r->png);
    if ((type & PNG_COLOR_MASK_COLOR) == 0)
        png_set_gray_to_rgb(r->png);
    png_set_alpha_mode_fixed(r->png, PNG_ALPHA_PNG, PNG_DEFAULT_sRGB);
    if (png_get_bit_depth(r->png, r->info) == 16)
        png_set_scale_16(r->png);
    if ((type & PNG_COLOR_MASK_ALPHA) == 0 && !png_get_valid(r->png, r->info, PNG_INFO_tRNS))
        png_set_add_alpha(r->png, 0xFF, PNG_FILLER_AFTER);
    png_set_bgr(r->png);
    r->passes = png_set_interlace_handling(r->png);
    png_read_update_info(r->png, r->info);
    return png_get_rowbytes(r->png, r->info) == size_t(png_get_image_width(r->png, r->info)) * 4;
}

/// True when the reader's picture is `size`.
bool HasSize(const RowReader& r, ImageSize size)
{
    return png_get_image_width(r.png, r.info) == png_uint_32(size.width)
        && png_get_image_height(r.png, r.info) == png_uint_32(size.height);
}

bool ReadOneRow(RowReader* r, uint32_t* row, size_t width)
{
    if (setjmp(png_jmpbuf(r->png)))
        return false;
    png_read_row(r->png, reinterpret_cast<png_bytep>(row), nullptr);
    PremultiplyPixels(row, width);
    return true;
}

/// Every row of every pass into `pixels`, asking `cancel` before each; a row is premultiplied
/// once its last pass has written it.
bool ReadPicture(RowReader* r, uint32_t* pixels, ImageSize size)
{
    if (setjmp(png_jmpbuf(r->png)))
        return false;
    const size_t width = size_t(size.width);
    for (int pass = 0; pass < r->passes; ++pass) {
        for (int32_t y = 0; y < size.height; ++y) {
            if (Cancelled(r->cancel))
                return false;
            uint32_t* row = pixels + size_t(y) * width;
            png_read_row(r->png, reinterpret_cast<png_bytep>(row), nullptr);
            if (pass == r->passes - 1)
                PremultiplyPixels(row, width);
        }
    }
    return true;
}

class PngRowSource final : public RowSource {
public:
    PngRowSource(std::unique_ptr<RowReader> reader, ImageSize size)
        : m_reader(std::move(reader))
        , m_size(size)
    { }
    ImageSize Size() const override { return m_size; }
    bool Next(uint32_t* row) override
    {
        if (m_read >= m_size.height)
            return false;
        ++m_read;
        return ReadOneRow(m_reader.get(), row, size_t(m_size.width));
    }

private:
    std::unique_ptr<RowReader> m_reader;
    ImageSize m_size;
    int32_t m_read = 0;
};

bool ReadRows(RowReader* r, uint32_t* row, size_t width, RowReducer* reducer)
{
    if (setjmp(png_jmpbuf(r->png)))
        return false;
    while (!reducer->Done()) {
        if (Cancelled(r->cancel))
            return false;
        png_read_row(r->png, reinterpret_cast<png_bytep>(row), nullptr);
        PremultiplyPixels(row, width);
        reducer->Push(row);
    }
    return true;
}

} // namespace

std::optional<PngHeader> PngReadHeader(Bytes data, SizeCheck check)
{
    // Signature, then the IHDR chunk: length, type, width, height, depth, colour type.
    if (data.size() < kPngHeaderBytes || std::memcmp(data.data(), kSignature, 8) != 0
        || std::memcmp(&data[12], "IHDR", 4) != 0)
        return std::nullopt;
    const uint32_t width = Be32(data, 16);
    const uint32_t height = Be32(data, 20);
    const int32_t depth = data[24];
    int32_t channels = 0;
    switch (data[25]) {
    case 0:
        channels = 1;
        break;
    case 2:
        channels = 3;
        break;
    case 3:
        channels = 1;
        break;
    case 4:
        channels = 2;
        break;
    case 6:
        channels = 4;
        break;
    default:
        return std::nullopt;
    }
    if (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16)
        return std::nullopt;
    if (!PassesSizeCheck(width, height, check))
        return std::nullopt;
    return PngHeader { { int32_t(width), int32_t(height) }, depth * channels, data[28] != 0, depth };
}

uint32_t PngWidthLimit(int32_t bitDepth)
{
    // libpng widens a row as its transforms will (to 4 bytes a pixel from samples of up to 8
    // bits, to 8 from 16-bit ones, which are scaled only later) and keeps two such rows, each
    // of the width rounded up to 8 pixels, with a byte, a pixel and 48 bytes to spare.
    const uint64_t pixelBytes = bitDepth > 8 ? 8 : 4;
    const uint64_t spare = 1 + pixelBytes + 48;
    const uint64_t widest = (kMaxImagePixels * 4 - spare) / pixelBytes / 8 * 8;
    return uint32_t(std::min<uint64_t>(widest, kMaxImagePixels));
}

DeclaredImage PngReadDeclared(Bytes data)
{
    const std::optional<PngHeader> header = PngReadHeader(data, SizeCheck::Declared);
    if (!header)
        return { std::nullopt, kPngHeaderBytes };
    // libpng reads every chunk before the first of the image data, and that one's length and
    // type, before it tells the picture's size; the header chunk is read whole whatever length
    // it claims.
    for (uint64_t at = 8;;) {
        const uint64_t end = std::max<uint64_t>(at + 8, kPngHeaderBytes);
        if (!InRange(at, 8, data.size()))
            return { header->size, end };
        const uint32_t length = Be32(data, size_t(at));
        const Bytes type = data.subspan(size_t(at) + 4, 4);
        if (length > kMaxChunkLength || std::memcmp(type.data(), "IDAT", 4) == 0
            || std::memcmp(type.data(), "IEND", 4) == 0)
            return { header->size, end };
        at += 12 + uint64_t(length);
    }
}

std::optional<ImageSize> PngReadSize(Bytes data)
{
    RowReader reader(data, nullptr);
    if (!ReadInfo(&reader))
        return std::nullopt;
    const png_uint_32 width = png_get_image_width(reader.png, reader.info);
    const png_uint_32 height = png_get_image_height(reader.png, reader.info);
    if (!IsAcceptedSize(width, height))
        return std::nullopt;
    return ImageSize { int32_t(width), int32_t(height) };
}

bool PngDecode(Bytes data, const PixelTarget& target, const std::atomic<bool>* cancel)
{
    const std::optional<PngHeader> header = PngReadHeader(data);
    if (!header || !HasPlausibleData(data, *header))
        return false;
    RowReader reader(data, cancel);
    if (!StartRows(&reader) || !HasSize(reader, header->size))
        return false;
    uint32_t* pixels = RequestPixels(target, header->size);
    return pixels && ReadPicture(&reader, pixels, header->size);
}

namespace {

/// Pixels of one strip the encoder compresses on its own: a megabyte of samples, large enough
/// that cutting the stream costs next to nothing, small enough to share among the cores. The
/// strips follow the picture alone, so the file is the same on every machine.
constexpr size_t kStripPixels = size_t(256) * 1024;
constexpr size_t kMaxEncodeThreads = 8;
/// Bytes of one IDAT chunk at most.
constexpr size_t kChunkBytes = size_t(1) << 20;

void AppendBe32(std::vector<uint8_t>& out, uint32_t value)
{
    const uint8_t bytes[4]
        = { uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value) };
    out.insert(out.end(), bytes, bytes + 4);
}

void AppendChunk(std::vector<uint8_t>& out, const char (&type)[5], const uint8_t* data, size_t size)
{
    AppendBe32(out, uint32_t(size));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    if (size > 0)
        out.insert(out.end(), data, data + size);
    AppendBe32(out, uint32_t(crc32(0, &out[start], uInt(out.size() - start))));
}

/// One image row as straight RGBA bytes.
void StraightRow(const uint32_t* pixels, size_t width, uint8_t* out)
{
    for (size_t x = 0; x < width; ++x) {
        const uint32_t p = UnpremultiplyPixel(pixels[x]);
        out[4 * x] = uint8_t(p >> 16);
        out[4 * x + 1] = uint8_t(p >> 8);
        out[4 * x + 2] = uint8_t(p);
        out[4 * x + 3] = uint8_t(p >> 24);
    }
}

/// A strip of rows filtered and compressed as a piece of one zlib stream: the last piece
/// ends the stream, every other ends on a byte so the next can follow it.
struct Strip {
    size_t firstRow = 0;
    size_t rows = 0;
    bool last = false;
    std::vector<uint8_t> compressed;
    uLong adler = 1;
    size_t rawBytes = 0;
    bool ok = false;
};

/// The "Paeth" filter of a row: each byte less whichever of its neighbours to the left, above
/// and above-left best predicts it. No branch depends on an earlier result, so the loop runs
/// many bytes at a time.
void PaethRow(const uint8_t* row, const uint8_t* above, size_t bytes, uint8_t* out)
{
    // Left of the first pixel all is 0, and the prediction is the byte above.
    for (size_t i = 0; i < 4 && i < bytes; ++i)
        out[i] = uint8_t(row[i] - above[i]);
    for (size_t i = 4; i < bytes; ++i) {
        const int a = row[i - 4];
        const int b = above[i];
        const int c = above[i - 4];
        const int pa = std::abs(b - c);
        const int pb = std::abs(a - c);
        const int pc = std::abs(a + b - 2 * c);
        const int predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
        out[i] = uint8_t(row[i] - predicted);
    }
}

/// Every row filtered with "Paeth" and compressed as runs of repeated bytes: rendered
/// pictures, flat areas and smooth shading, filter to long runs, and on them this compresses
/// in half the time of zlib's default level and to within a tenth of the size of the five
/// filters chosen row by row.
/// What one thread keeps from strip to strip: fresh memory for every strip would cost more
/// in page faults than the compression itself.
struct StripEncoder {
    z_stream stream {};
    bool ready = false;
    std::vector<uint8_t> raw;
    std::vector<uint8_t> above;
    std::vector<uint8_t> row;
    std::vector<uint8_t> out;

    StripEncoder() = default;
    StripEncoder(const StripEncoder&) = delete;
    StripEncoder& operator=(const StripEncoder&) = delete;
    ~StripEncoder()
    {
        if (ready)
            deflateEnd(&stream);
    }
};

void EncodeStrip(const ImageView& view, Strip& strip, StripEncoder& encoder)
{
    const size_t width = size_t(view.width);
    const size_t rowBytes = width * 4 + 1;
    std::vector<uint8_t>& raw = encoder.raw;
    raw.resize(rowBytes * strip.rows);
    encoder.above.assign(width * 4, 0);
    encoder.row.resize(width * 4);
    if (strip.firstRow > 0)
        StraightRow(view.pixels + (strip.firstRow - 1) * width, width, encoder.above.data());
    for (size_t y = 0; y < strip.rows; ++y) {
        StraightRow(view.pixels + (strip.firstRow + y) * width, width, encoder.row.data());
        uint8_t* out = &raw[y * rowBytes];
        out[0] = 4;
        PaethRow(encoder.row.data(), encoder.above.data(), width * 4, out + 1);
        encoder.above.swap(encoder.row);
    }
    strip.rawBytes = raw.size();
    strip.adler = adler32(1, raw.data(), uInt(raw.size()));

    z_stream& stream = encoder.stream;
    // Raw pieces (no header of their own): the stream's header and check sum are written
    // around them.
    if (!encoder.ready) {
        if (deflateInit2(&stream, 1, Z_DEFLATED, -15, 8, Z_RLE) != Z_OK)
            return;
        encoder.ready = true;
    } else if (deflateReset(&stream) != Z_OK) {
        return;
    }
    encoder.out.resize(deflateBound(&stream, uLong(raw.size())) + 16);
    stream.next_in = raw.data();
    stream.avail_in = uInt(raw.size());
    stream.next_out = encoder.out.data();
    stream.avail_out = uInt(encoder.out.size());
    const int result = deflate(&stream, strip.last ? Z_FINISH : Z_SYNC_FLUSH);
    strip.ok = strip.last ? result == Z_STREAM_END : result == Z_OK && stream.avail_in == 0;
    strip.compressed.assign(encoder.out.begin(), encoder.out.end() - ptrdiff_t(stream.avail_out));
}

std::atomic<PngStripHook> g_stripHook { nullptr };

size_t EncodeThreads()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    const size_t cores = sched_getaffinity(0, sizeof(set), &set) == 0 ? size_t(CPU_COUNT(&set)) : 1;
    return std::clamp<size_t>(cores, 1, kMaxEncodeThreads);
}

} // namespace

EncodedBytes PngEncode(ImageView view, const std::atomic<bool>* cancel)
{
    // A strip's samples and its compressed bytes must fit zlib's 32-bit counts.
    if (!IsEncodable(view) || view.width > INT32_MAX / 8)
        return std::nullopt;
    const size_t width = size_t(view.width);
    const size_t height = size_t(view.height);
    const size_t stripRows = std::max<size_t>(1, kStripPixels / width);
    std::vector<Strip> strips((height + stripRows - 1) / stripRows);
    for (size_t i = 0; i < strips.size(); ++i) {
        strips[i].firstRow = i * stripRows;
        strips[i].rows = std::min(stripRows, height - strips[i].firstRow);
        strips[i].last = i + 1 == strips.size();
    }
    // Each thread's memory is taken here, from memory this thread has used before: a new
    // thread's first large allocations come from fresh pages of its own.
    const size_t threads = std::min(EncodeThreads(), strips.size());
    std::vector<StripEncoder> encoders(threads);
    for (StripEncoder& encoder : encoders) {
        encoder.raw.reserve((width * 4 + 1) * stripRows);
        encoder.out.reserve((width * 4 + 1) * stripRows + (width * 4 + 1) * stripRows / 1000 + 64);
        encoder.above.reserve(width * 4);
        encoder.row.reserve(width * 4);
    }
    std::atomic<size_t> next = 0;
    // The first failure of any thread (memory running out) stops the others taking strips and
    // is raised here once they have all ended: an exception leaving a thread would end the
    // process, and the caller's save must fail with its message instead.
    std::atomic<bool> failed = false;
    std::exception_ptr failure;
    std::mutex failureMutex;
    const auto work = [&](StripEncoder& encoder, bool onCaller) noexcept {
        try {
            for (size_t i = next++; i < strips.size() && !failed && !Cancelled(cancel); i = next++) {
                if (const PngStripHook hook = g_stripHook.load())
                    hook(onCaller);
                EncodeStrip(view, strips[i], encoder);
            }
        } catch (...) {
            const std::lock_guard lock(failureMutex);
            if (!failure)
                failure = std::current_exception();
            failed = true;
        }
    };
    {
        std::vector<std::thread> helpers;
        helpers.reserve(threads - 1);
        // NOTE: every helper that started is joined on every way out, before the strips and
        // encoders it works on go.
        const rtl::ScopeExit joinHelpers([&] {
            for (std::thread& helper : helpers)
                helper.join();
        });
        for (size_t i = 1; i < threads; ++i) {
            try {
                helpers.push_back(
                    rtl::StartThread([&work, &encoder = encoders[i]] { work(encoder, false); }));
            } catch (const std::exception&) {
                // The threads that started, this one among them, share the strips.
                break;
            }
        }
        work(encoders[0], true);
    }
    if (failure)
        std::rethrow_exception(failure);

    // The zlib stream is its header (deflate with a 32 KB window, the fastest kind, no
    // dictionary), the strips, and the check sum of all their samples; it goes into the file's
    // image data chunks straight from the strips, a chunk at a time, asking the flag between.
    uLong adler = 1;
    size_t total = 0;
    for (const Strip& strip : strips) {
        if (!strip.ok)
            return std::nullopt;
        total += strip.compressed.size();
        adler = adler32_combine(adler, strip.adler, z_off_t(strip.rawBytes));
    }
    const uint8_t zlibHeader[2] = { 0x78, 0x01 };
    const uint8_t checkSum[4]
        = { uint8_t(adler >> 24), uint8_t(adler >> 16), uint8_t(adler >> 8), uint8_t(adler) };
    std::vector<std::span<const uint8_t>> pieces { zlibHeader };
    for (const Strip& strip : strips)
        pieces.emplace_back(strip.compressed);
    pieces.emplace_back(checkSum);
    total += sizeof zlibHeader + sizeof checkSum;

    std::vector<uint8_t> out(kSignature, kSignature + 8);
    out.reserve(total + (total / kChunkBytes + 1) * 12 + 64);
    // Width, height, 8 bits per sample, colour with alpha, deflate, adaptive filters, no
    // interlacing.
    uint8_t header[13] = {};
    header[0] = uint8_t(width >> 24);
    header[1] = uint8_t(width >> 16);
    header[2] = uint8_t(width >> 8);
    header[3] = uint8_t(width);
    header[4] = uint8_t(height >> 24);
    header[5] = uint8_t(height >> 16);
    header[6] = uint8_t(height >> 8);
    header[7] = uint8_t(height);
    header[8] = 8;
    header[9] = 6;
    AppendChunk(out, "IHDR", header, sizeof header);
    size_t piece = 0;
    size_t at = 0; // in the piece
    for (size_t left = total; left > 0;) {
        if (Cancelled(cancel))
            return std::nullopt;
        const size_t chunk = std::min(kChunkBytes, left);
        left -= chunk;
        AppendBe32(out, uint32_t(chunk));
        const size_t start = out.size();
        out.insert(out.end(), { 'I', 'D', 'A', 'T' });
        for (size_t need = chunk; need > 0;) {
            const std::span<const uint8_t> from = pieces[piece];
            const size_t n = std::min(need, from.size() - at);
            out.insert(out.end(), from.begin() + ptrdiff_t(at), from.begin() + ptrdiff_t(at + n));
            need -= n;
            at += n;
            if (at == from.size()) {
                ++piece;
                at = 0;
            }
        }
        AppendBe32(out, uint32_t(crc32(0, &out[start], uInt(out.size() - start))));
    }
    AppendChunk(out, "IEND", nullptr, 0);
    return out;
}

bool PngDecodeReduced(Bytes data, ImageSize size, const PixelTarget& target, const std::atomic<bool>* cancel)
{
    const std::optional<PngHeader> header = PngReadHeader(data);
    if (!header || !HasPlausibleData(data, *header))
        return false;
    const ImageSize full = header->size;
    if (header->interlaced || size.width > full.width || size.height > full.height)
        return false;
    RowReader reader(data, cancel);
    if (!StartRows(&reader) || !HasSize(reader, full))
        return false;
    std::vector<uint32_t> row(size_t(full.width));
    uint32_t* pixels = RequestPixels(target, size);
    if (!pixels)
        return false;
    RowReducer reducer(full, size, pixels);
    return ReadRows(&reader, row.data(), row.size(), &reducer);
}

std::unique_ptr<RowSource> PngRows(Bytes data, const std::atomic<bool>* cancel)
{
    const std::optional<PngHeader> header = PngReadHeader(data);
    if (!header || header->interlaced || !HasPlausibleData(data, *header))
        return nullptr;
    auto reader = std::make_unique<RowReader>(data, cancel);
    if (!StartRows(reader.get()) || !HasSize(*reader, header->size))
        return nullptr;
    return std::make_unique<PngRowSource>(std::move(reader), header->size);
}

} // namespace platform::raster::detail

namespace platform::raster {

PngStripHook SetPngStripHook(PngStripHook hook)
{
    return detail::g_stripHook.exchange(hook);
}

} // namespace platform::raster
