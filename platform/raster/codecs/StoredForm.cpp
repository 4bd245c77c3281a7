// A picture's stored form made from its encoded bytes row by row: the rows of a JPEG or a PNG
// picture go from the decoder to the JPEG encoder through a small ring while the two run side
// by side, so a photograph of 8192 x 8192 never lies in memory whole.

#include "platform/raster/codecs/CodecDetail.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

namespace platform::raster {
namespace {

using detail::Bytes;

constexpr int32_t kStoredJpegQuality = 100;
// Rows handed on at once, and rows the ring holds: a few megabytes for the widest picture.
constexpr int32_t kBandRows = 16;
constexpr int32_t kRingRows = 8 * kBandRows;

using detail::Cancelled;

/// JPEG holds the picture's sides: an opaque picture's form is JPEG only then, else PNG.
bool JpegHolds(ImageSize size)
{
    return size.width <= kMaxJpegSide && size.height <= kMaxJpegSide;
}

bool IsOpaque(const uint32_t* pixels, size_t count)
{
    uint32_t all = 0xFF000000u;
    for (size_t i = 0; i < count; ++i)
        all &= pixels[i];
    return (all & 0xFF000000u) == 0xFF000000u;
}

/// A PNG picture keeps its own bytes as its stored form unless they are far more than its
/// pixels could ever take (chunks of something else riding along); those are written anew.
bool KeepsOwnBytes(Bytes data, ImageSize size)
{
    return DetectImageFormat(data) == ImageFormat::Png
        && data.size() <= detail::PixelCount(size) * 8 + (size_t(1) << 20);
}

/// The JPEG form of a picture decoded whole, written a row at a time into blocks (a growing
/// file would be moved whole at each doubling, with no question of the flag meanwhile).
std::optional<std::vector<uint8_t>> JpegForm(
    const detail::WholePicture& image, const std::atomic<bool>* cancel)
{
    detail::JpegRowEncoder encoder(image.size, kStoredJpegQuality);
    for (int32_t y = 0; y < image.size.height; ++y)
        if (Cancelled(cancel) || !encoder.Write(image.pixels.get() + size_t(y) * size_t(image.size.width)))
            return std::nullopt;
    return encoder.Finish(cancel);
}

/// Pictures that decode only whole: one at a time, then encoded by the rule. One wider than its
/// form holds is not decoded.
std::optional<StoredForm> WholeStoredForm(std::vector<uint8_t>& data, const std::atomic<bool>* cancel)
{
    if (const std::optional<ImageSize> size = ReadImageSize(data); size && FindSideBeyondStoredForm(*size))
        return std::nullopt;
    const std::lock_guard lock(detail::WholeDecodeMutex());
    if (Cancelled(cancel))
        return std::nullopt;
    const std::optional<detail::WholePicture> image = detail::DecodeWhole(data, cancel);
    if (!image)
        return std::nullopt;
    const bool jpeg
        = JpegHolds(image->size) && IsOpaque(image->pixels.get(), detail::PixelCount(image->size));
    if (!jpeg && KeepsOwnBytes(data, image->size))
        return StoredForm { true, ImageFormat::Png, std::move(data) };
    data = {};
    std::optional<std::vector<uint8_t>> bytes
        = jpeg ? JpegForm(*image, cancel) : detail::PngEncode(image->View(), cancel);
    if (!bytes)
        return std::nullopt;
    return StoredForm { false, jpeg ? ImageFormat::Jpeg : ImageFormat::Png, std::move(*bytes) };
}

/// The rows of `source` decoded on a thread of their own into a ring that the caller empties.
class RowRing {
public:
    RowRing(detail::RowSource& source, const std::atomic<bool>* cancel)
        : m_source(source)
        , m_cancel(cancel)
        , m_size(source.Size())
        , m_rows(size_t(m_size.width) * size_t(std::min(kRingRows, m_size.height)))
        , m_capacity(std::min(kRingRows, m_size.height))
    {
        try {
            m_decoder = std::thread([this] { Decode(); });
        } catch (const std::system_error&) {
            m_alone = true; // the caller's thread decodes each row as it needs it
        }
    }
    ~RowRing()
    {
        Stop();
        if (m_decoder.joinable())
            m_decoder.join();
    }
    RowRing(const RowRing&) = delete;
    RowRing& operator=(const RowRing&) = delete;

    /// Row `y` (asked in order), or null when the picture is damaged or the work cancelled.
    const uint32_t* Row(int32_t y)
    {
        uint32_t* row = Slot(y);
        if (m_alone)
            return !Cancelled(m_cancel) && m_source.Next(row) ? row : nullptr;
        if (y > 0 && y % kBandRows == 0)
            Consumed(y);
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_produced > y || m_failed || m_stopped; });
        return m_produced > y ? row : nullptr;
    }
    /// The decoder stops at its next row.
    void Stop()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stopped = true;
        }
        m_changed.notify_all();
    }

private:
    uint32_t* Slot(int32_t y) { return m_rows.data() + size_t(y % m_capacity) * size_t(m_size.width); }

    void Consumed(int32_t rows)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_consumed = rows;
        }
        m_changed.notify_all();
    }

    void Decode()
    {
        for (int32_t y = 0; y < m_size.height; ++y) {
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [&] { return y - m_consumed < m_capacity || m_stopped; });
                if (m_stopped)
                    return;
            }
            const bool ok = !Cancelled(m_cancel) && m_source.Next(Slot(y));
            if (!ok || (y + 1) % kBandRows == 0 || y + 1 == m_size.height) {
                {
                    const std::lock_guard lock(m_mutex);
                    if (ok)
                        m_produced = y + 1;
                    else
                        m_failed = true;
                }
                m_changed.notify_all();
                if (!ok)
                    return;
            }
        }
    }

    detail::RowSource& m_source;
    const std::atomic<bool>* m_cancel;
    ImageSize m_size;
    std::vector<uint32_t> m_rows;
    int32_t m_capacity;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int32_t m_produced = 0; // rows in the ring, counted from the top
    int32_t m_consumed = 0; // rows the caller is done with
    bool m_failed = false;
    bool m_stopped = false;
    bool m_alone = false;
    std::thread m_decoder;
};

} // namespace

std::mutex& detail::WholeDecodeMutex()
{
    static std::mutex whole;
    return whole;
}

std::optional<StoredForm> MakeStoredForm(std::vector<uint8_t> data, const std::atomic<bool>* cancel)
{
    std::unique_ptr<detail::RowSource> source;
    switch (DetectImageFormat(data)) {
    case ImageFormat::Jpeg:
        // Already quantised as quality 100: its own bytes are the form, every pixel as it was.
        if (detail::JpegAtFullQuality(data, cancel))
            return StoredForm { true, ImageFormat::Jpeg, std::move(data) };
        source = detail::JpegRows(data, cancel);
        break;
    case ImageFormat::Png:
        source = detail::PngRows(data, cancel);
        break;
    default:
        break;
    }
    if (!source) {
        if (DetectImageFormat(data) == ImageFormat::Jpeg)
            return std::nullopt;
        return WholeStoredForm(data, cancel);
    }
    const ImageSize size = source->Size();
    // A PNG picture with a side longer than JPEG holds is kept as PNG, as a translucent one is.
    std::optional<detail::JpegRowEncoder> encoder;
    if (JpegHolds(size))
        encoder.emplace(size, kStoredJpegQuality);
    {
        RowRing ring(*source, cancel);
        for (int32_t y = 0; y < size.height; ++y) {
            const uint32_t* row = ring.Row(y);
            if (!row || Cancelled(cancel))
                return std::nullopt;
            // Only a PNG picture has translucent rows here, or none that JPEG holds. Its rows
            // are read on to the last all the same: damaged data may read as translucent rows
            // before it fails, and a picture that does not decode has no stored form.
            if (encoder && !IsOpaque(row, size_t(size.width)))
                encoder.reset();
            if (encoder && !encoder->Write(row))
                return std::nullopt;
        }
    }
    if (!encoder) {
        source.reset();
        if (KeepsOwnBytes(data, size))
            return StoredForm { true, ImageFormat::Png, std::move(data) };
        return WholeStoredForm(data, cancel);
    }
    // Every row is read: the picture's bytes go before the file is joined.
    source.reset();
    data = {};
    std::optional<std::vector<uint8_t>> bytes = encoder->Finish(cancel);
    if (!bytes)
        return std::nullopt;
    return StoredForm { false, ImageFormat::Jpeg, std::move(*bytes) };
}

} // namespace platform::raster
