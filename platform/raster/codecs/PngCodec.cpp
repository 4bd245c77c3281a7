// PNG read through libpng's simplified API, which handles every bit depth, palette,
// transparency chunk and gamma, and keeps libpng's longjmp error handling inside the library.
// Written as 8-bit RGBA with zlib directly: the picture is cut into strips of rows, each
// filtered and compressed on its own thread, and the strips make one zlib stream.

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
#include <cstdio>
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

class ImageGuard {
public:
    explicit ImageGuard(png_image& image)
        : m_image(image)
    { }
    ~ImageGuard() { png_image_free(&m_image); }
    ImageGuard(const ImageGuard&) = delete;
    ImageGuard& operator=(const ImageGuard&) = delete;

private:
    png_image& m_image;
};

png_image NewImage()
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    return image;
}

// libpng's whole-picture decode reads only from memory or from a stdio stream: a decode that
// may be cancelled reads through a stream of our own, whose reads fail once the work is
// cancelled, so libpng gives up between pieces of the picture's data.
constexpr size_t kCancellablePieceBytes = size_t(64) << 10;

struct CancellableBytes {
    Bytes data;
    size_t at = 0;
    const std::atomic<bool>* cancel = nullptr;
};

ssize_t ReadCancellable(void* cookie, char* buffer, size_t size)
{
    auto* source = static_cast<CancellableBytes*>(cookie);
    if (Cancelled(source->cancel))
        return -1;
    const size_t n = std::min(size, source->data.size() - source->at);
    if (n > 0)
        std::memcpy(buffer, source->data.data() + source->at, n);
    source->at += n;
    return ssize_t(n);
}

struct FileClose {
    void operator()(FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, FileClose>;

/// The stdio stream over `source`; null when none can be made.
FilePtr OpenCancellable(CancellableBytes& source)
{
    const cookie_io_functions_t functions { ReadCancellable, nullptr, nullptr, nullptr };
    FilePtr file(fopencookie(&source, "rb", functions));
    // The stream reads the data a piece of this many bytes at a time, each read asking the
    // flag; unbuffered, it would read byte by byte.
    if (file && std::setvbuf(file.get(), nullptr, _IOFBF, kCancellablePieceBytes) != 0)
        return nullptr;
    return file;
}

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

// ---- reading row by row ----------------------------------------------------------------------

// libpng reports errors by longjmp: the steps that can fail run in small functions whose
// frames hold nothing with a destructor, and the reader lives in the caller.
struct RowReader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    Bytes data;
    size_t at = 0;

    explicit RowReader(Bytes bytes)
        : data(bytes)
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
    std::memcpy(out, reader->data.data() + reader->at, count);
    reader->at += count;
}

/// Reads the headers and sets up 8-bit straight BGRA rows, as the whole-picture decode gives.
bool StartRows(RowReader* r)
{
    if (setjmp(png_jmpbuf(r->png)))
        return false;
    png_set_read_fn(r->png, r, ReadFromMemory);
    png_read_info(r->png, r->info);
    const png_byte type = png_get_color_type(r->png, r->info);
    png_set_expand(r->png);
    if (png_get_bit_depth(r->png, r->info) == 16)
        png_set_scale_16(r->png);
    if ((type & PNG_COLOR_MASK_COLOR) == 0)
        png_set_gray_to_rgb(r->png);
    png_set_bgr(r->png);
    if ((type & PNG_COLOR_MASK_ALPHA) == 0 && !png_get_valid(r->png, r->info, PNG_INFO_tRNS))
        png_set_filler(r->png, 0xFF, PNG_FILLER_AFTER);
    png_set_gamma(r->png, PNG_DEFAULT_sRGB, PNG_DEFAULT_sRGB);
    png_read_update_info(r->png, r->info);
    return png_get_rowbytes(r->png, r->info) == size_t(png_get_image_width(r->png, r->info)) * 4;
}

bool ReadOneRow(RowReader* r, uint32_t* row, size_t width)
{
    if (setjmp(png_jmpbuf(r->png)))
        return false;
    png_read_row(r->png, reinterpret_cast<png_bytep>(row), nullptr);
    PremultiplyPixels(row, width);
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

bool ReadRows(RowReader* r, uint32_t* row, size_t width, RowReducer* reducer, const std::atomic<bool>* cancel)
{
    if (setjmp(png_jmpbuf(r->png)))
        return false;
    while (!reducer->Done()) {
        if (Cancelled(cancel))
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
    return PngHeader { { int32_t(width), int32_t(height) }, depth * channels, data[28] != 0 };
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
    png_image image = NewImage();
    ImageGuard guard(image);
    if (!png_image_begin_read_from_memory(&image, data.data(), data.size()))
        return std::nullopt;
    if (!IsAcceptedSize(image.width, image.height))
        return std::nullopt;
    return ImageSize { int32_t(image.width), int32_t(image.height) };
}

bool PngDecode(Bytes data, const PixelTarget& target, const std::atomic<bool>* cancel)
{
    const std::optional<PngHeader> header = PngReadHeader(data);
    if (!header || !HasPlausibleData(data, *header))
        return false;
    CancellableBytes source { data, 0, cancel };
    FilePtr file;
    if (cancel) {
        file = OpenCancellable(source);
        if (!file)
            return false;
    }
    // NOTE: the stream outlives the image, which reads from it until freed.
    png_image image = NewImage();
    ImageGuard guard(image);
    if (!(file ? png_image_begin_read_from_stdio(&image, file.get())
               : png_image_begin_read_from_memory(&image, data.data(), data.size())))
        return false;
    // The stride is counted in components and must fit png_int_32.
    if (!IsAcceptedSize(image.width, image.height) || image.width > INT32_MAX / 4)
        return false;
    const ImageSize size { int32_t(image.width), int32_t(image.height) };
    image.format = PNG_FORMAT_BGRA; // straight alpha; BGRA bytes are ARGB words here
    // 16-bit samples without colour chunks are sRGB-encoded like 8-bit ones, as every other
    // viewer reads them; libpng's default of linear light would show them far too bright.
    image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
    uint32_t* pixels = RequestPixels(target, size);
    if (!pixels)
        return false;
    if (!png_image_finish_read(&image, nullptr, pixels, png_int_32(size.width * 4), nullptr))
        return false;
    PremultiplyPixels(pixels, PixelCount(size));
    return true;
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
    RowReader reader(data);
    reader.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, RowError, RowWarning);
    if (!reader.png)
        return false;
    reader.info = png_create_info_struct(reader.png);
    if (!reader.info || !StartRows(&reader))
        return false;
    if (png_get_image_width(reader.png, reader.info) != png_uint_32(full.width)
        || png_get_image_height(reader.png, reader.info) != png_uint_32(full.height))
        return false;
    std::vector<uint32_t> row(size_t(full.width));
    uint32_t* pixels = RequestPixels(target, size);
    if (!pixels)
        return false;
    RowReducer reducer(full, size, pixels);
    return ReadRows(&reader, row.data(), row.size(), &reducer, cancel);
}

std::unique_ptr<RowSource> PngRows(Bytes data)
{
    const std::optional<PngHeader> header = PngReadHeader(data);
    if (!header || header->interlaced || !HasPlausibleData(data, *header))
        return nullptr;
    auto reader = std::make_unique<RowReader>(data);
    reader->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, RowError, RowWarning);
    if (!reader->png)
        return nullptr;
    reader->info = png_create_info_struct(reader->png);
    if (!reader->info || !StartRows(reader.get()))
        return nullptr;
    if (png_get_image_width(reader->png, reader->info) != png_uint_32(header->size.width)
        || png_get_image_height(reader->png, reader->info) != png_uint_32(header->size.height))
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
