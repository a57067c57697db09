// The byte layout of the analysis file's entries, shared by its reader and its writer. All numbers
// are little-endian.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "wn/precalc/PrecalcInfo.h"

namespace wn::precalc::detail {

// "SWPC" and four zero bytes, read as one number.
inline constexpr std::uint64_t PRECALC_MAGIC = 0x43505753ull;
inline constexpr std::uint64_t PRECALC_VERSION = 7;

// The name of the entry that marks a complete analysis.
inline constexpr char PRECALC_HEADER_NAME[] = "HEADER";

// "HEADER": magic, version, width, height (8 bytes each), first and last frame (4 bytes each).
inline constexpr std::size_t HEADER_SIZE = 40;
// Head of a frame entry: magic, version, data offset, data size (8 bytes each).
inline constexpr std::size_t FRAME_HEAD_SIZE = 32;

std::array<std::uint8_t, HEADER_SIZE> headerBytes(PrecalcInfo const& info);

// Throws PrecalcLoadingException "analysis file seems to be corrupted" for another magic, and the
// version message for another version.
void checkAndThrowMagicAndVersion(std::uint64_t magic, std::uint64_t version);

// The entry name of a frame time: up to 19 significant digits, "_backward" appended for the backward
// pass. Whole frame numbers give plain integers (12, 12_backward, -3).
std::string makeFrameEntryName(double time, bool forward);

static_assert(std::endian::native == std::endian::little, "entries are read and written as they lie in memory");

template <class T>
T readLittleEndian(std::uint8_t const* bytes)
{
    T value;
    std::memcpy(&value, bytes, sizeof(T));
    return value;
}

template <class T>
void writeLittleEndian(std::uint8_t* bytes, T value)
{
    std::memcpy(bytes, &value, sizeof(T));
}

} // namespace wn::precalc::detail
