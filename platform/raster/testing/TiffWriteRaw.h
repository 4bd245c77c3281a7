#pragma once

// TIFF files of any layout libtiff writes, from the raw data of each strip or tile as the layout
// holds it: how the decode's tests, benchmarks and fuzz targets make pictures in codecs they
// cannot craft byte by byte (JBIG, WebP, LERC) and in layouts the product never writes; or from
// data already compressed, to place a codec's stream crafted byte by byte in a file libtiff
// writes around it. Never part of the product. Includes no library header.

#include <cstdint>
#include <optional>
#include <vector>

namespace platform::raster::testing {

/// The tags of a TIFF file's one picture; numbers as the format defines them.
struct TiffRawLayout {
    uint32_t width = 1;
    uint32_t height = 1;
    uint16_t bits = 8;
    uint16_t samples = 1;
    uint16_t photometric = 1; // 0 white is zero, 1 black is zero, 2 RGB, 3 palette, 6 YCbCr
    uint16_t compression = 1;
    bool planar = false;
    uint32_t rowsPerStrip = 0; // strips: 0 for one strip
    uint32_t tileWidth = 0; // tiles when both are above 0
    uint32_t tileLength = 0;
    std::vector<uint16_t> extra = {}; // the kinds of samples beyond the colour's
    uint16_t orientation = 1;
    uint16_t subsamplingAcross = 1; // YCbCr only
    uint16_t subsamplingDown = 1;
    /// YCbCr only: ReferenceBlackWhite's six numbers, when the file says them.
    std::optional<std::vector<float>> referenceBlackWhite = {};
    bool lossless = true; // WebP: lossless; LERC: no error allowed
    uint16_t predictor = 1; // 2: horizontal differences
    bool bigEndian = false;
    uint16_t fillOrder = 1; // 2: each byte filled from its lowest bit (libtiff reverses the data)
    /// The pieces are the data as the file holds it, written as they are: already compressed,
    /// and for FillOrder 2 already reversed.
    bool compressed = false;
    /// Palettes (photometric 3): the red entries, then the green, then the blue, 2^bits each.
    std::vector<uint16_t> colormap = {};
};

/// A file of `layout` whose strips or tiles, in the order the file lists them (a plane after
/// another), hold `pieces` (each the decoded bytes of the whole strip or tile, which libtiff
/// compresses, or its data as it lies in the file where `compressed`); nothing when libtiff
/// refuses the layout or the codec.
[[nodiscard]] std::optional<std::vector<uint8_t>> TiffWriteRaw(
    const TiffRawLayout& layout, const std::vector<std::vector<uint8_t>>& pieces);

} // namespace platform::raster::testing
