// PNG through libpng's simplified API, which handles every bit depth, palette, transparency
// chunk and gamma, and keeps libpng's longjmp error handling inside the library.

#include "platform/raster/codecs/CodecDetail.h"
#include "platform/raster/codecs/Premultiply.h"
#include "platform/raster/codecs/RowReducer.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <memory>
#include <vector>

namespace platform::raster::detail {
namespace {

constexpr uint8_t kSignature[8] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };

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

bool ReadRows(RowReader* r, uint32_t* row, size_t width, RowReducer* reducer)
{
    if (setjmp(png_jmpbuf(r->png)))
        return false;
    while (!reducer->Done()) {
        png_read_row(r->png, reinterpret_cast<png_bytep>(row), nullptr);
        PremultiplyPixels(row, width);
        reducer->Push(row);
    }
    return true;
}

} // namespace

std::optional<PngHeader> PngReadHeader(Bytes data)
{
    // Signature, then the IHDR chunk: length, type, width, height, depth, colour type.
    if (data.size() < 8 + 8 + 13 || std::memcmp(data.data(), kSignature, 8) != 0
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
    if (!IsAcceptedSize(width, height))
        return std::nullopt;
    return PngHeader { { int32_t(width), int32_t(height) }, depth * channels, data[28] != 0 };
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

bool PngDecode(Bytes data, const PixelTarget& target)
{
    const std::optional<PngHeader> header = PngReadHeader(data);
    if (!header || !HasPlausibleData(data, *header))
        return false;
    png_image image = NewImage();
    ImageGuard guard(image);
    if (!png_image_begin_read_from_memory(&image, data.data(), data.size()))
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

EncodedBytes PngEncode(ImageView view)
{
    if (!IsEncodable(view) || view.width > INT32_MAX / 4)
        return std::nullopt;
    const size_t count = size_t(view.width) * size_t(view.height);
    std::vector<uint32_t> straight(count);
    UnpremultiplyPixels(view.pixels, straight.data(), count);

    png_image image = NewImage();
    ImageGuard guard(image);
    image.width = png_uint_32(view.width);
    image.height = png_uint_32(view.height);
    image.format = PNG_FORMAT_BGRA;
    png_alloc_size_t capacity = PNG_IMAGE_PNG_SIZE_MAX(image);
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[capacity]);
    png_alloc_size_t written = capacity;
    if (!png_image_write_to_memory(
            &image, buffer.get(), &written, 0, straight.data(), png_int_32(view.width * 4), nullptr)
        || written > capacity)
        return std::nullopt;
    return std::vector<uint8_t>(buffer.get(), buffer.get() + written);
}

bool PngDecodeReduced(Bytes data, ImageSize size, const PixelTarget& target)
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
    return ReadRows(&reader, row.data(), row.size(), &reducer);
}

} // namespace platform::raster::detail
