#pragma once

// What libtiff itself reads of a TIFF file's first picture, for the differential fuzz target to
// hold the program's decode to: libtiff's own codecs decode each strip or tile whole, and the
// samples are turned into premultiplied pixels here, as libtiff's RGBA reader turns them, never
// through that reader (it skews clipped tiles of some layouts). Includes no library header.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace platform::raster::testing {

/// How much of a file the reference reads; a file beyond any of these is too large to judge.
struct TiffReferenceLimits {
    uint64_t pixels = uint64_t(1) << 20;
    uint64_t pieces = 4096; // strips or tiles of every plane read
    uint64_t decodedBytes = uint64_t(32) << 20; // of every strip or tile read, whole
};

/// libtiff's reading of a file.
struct TiffReference {
    enum class Verdict : uint8_t {
        Unopened, // libtiff does not open the file
        TooLarge, // beyond the limits, or of sides libtiff does not read
        Unjudged, // a layout the reference does not judge
        Refused, // libtiff's RGBA reader refuses the layout, or a strip or tile does not read whole
        Decoded,
    };
    Verdict verdict = Verdict::Unopened;
    bool tiled = false;
    uint32_t width = 0;
    uint32_t height = 0;
    /// Premultiplied ARGB32, top-down rows, turned to come out from the top left (a transposed
    /// orientation as its twin that is not); only when Decoded.
    std::vector<uint32_t> pixels;
    /// Whether libtiff wrote the samples of each pixel: a read of a whole strip or tile may
    /// answer in full having written less (libdeflate's decode of a stream longer than the
    /// piece stops short of a match that runs past its end), and what it shows there is whatever
    /// memory held.
    std::vector<bool> written;
    /// The layout in a few words, for messages: photometric, bits, samples, codec, pieces.
    std::string layout;
};

[[nodiscard]] TiffReference TiffDecodeReference(
    std::span<const uint8_t> data, const TiffReferenceLimits& limits = {});

} // namespace platform::raster::testing
