// Compression of the float fields of the face-model data files: a two-dimensional zfp stream of 32-bit
// floats in fixed-accuracy mode, without zfp header (the files carry the sizes themselves).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mw::model {

// The accuracy every face-model data file is written and read with.
inline constexpr double MODS_TOLERANCE = 0.0001;

// Whether a stream of `streamBytes` can hold an nx × ny field whose decoded floats fit in `maxDecodedBytes`:
// zfp spends at least one bit on each 4 × 4 block. Readers test their header sizes with it before
// allocating or deciphering anything.
bool fieldFitsStream(std::uint64_t nx, std::uint64_t ny, std::uint64_t streamBytes,
                     std::uint64_t maxDecodedBytes = std::uint64_t{1} << 30);

// `values` holds nx · ny floats, nx fastest. Throws std::invalid_argument for other counts or an empty
// field, std::runtime_error when zfp fails.
std::string compressMods(std::span<float const> values, std::uint64_t nx, std::uint64_t ny, double tolerance);

// Whether every value is finite. A damaged stream can decode to infinities or NaN, which no data file
// holds: its readers refuse such a field.
bool allFinite(std::span<float const> values);

// The nx · ny floats of a stream written by compressMods, decoded at MODS_TOLERANCE. A damaged stream
// gives garbage values, never a read outside the stream's memory. Throws std::invalid_argument when
// the field does not pass fieldFitsStream, std::runtime_error when zfp fails.
std::vector<float> decompress(std::string_view stream, std::uint64_t nx, std::uint64_t ny);

} // namespace mw::model
