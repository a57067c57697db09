// Reading and writing ZIP archives in tests without the code under test: entries as minizip reads
// them, and archives assembled byte by byte, including damaged and hostile ones.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

namespace precalctest {

using Bytes = std::vector<std::uint8_t>;

// What the central directory says of an entry, and its bytes as stored and as extracted.
struct RawEntryInfo {
    std::string name;
    int method = 0;
    unsigned flag = 0;
    unsigned long dosDate = 0;
    std::size_t extraFieldSize = 0;
    Bytes extraField; // of the central record
    Bytes localExtraField;
    Bytes stored;
    Bytes content;
};

// Every entry of the archive in directory order; fails the test on an unreadable archive.
std::vector<RawEntryInfo> readArchive(std::filesystem::path const& path);
std::vector<std::string> entryNames(std::filesystem::path const& path);
std::optional<Bytes> entryContent(std::filesystem::path const& path, std::string const& name);

// zlib's raw deflate stream of the bytes at the level, as a ZIP entry stores it.
Bytes deflateRaw(Bytes const& bytes, int level);

// The same stream with a flush (Z_FULL_FLUSH or Z_SYNC_FLUSH) after every `chunkSize` bytes, and
// where each chunk starts in it.
struct FlushedStream {
    Bytes stored;
    std::vector<std::uint64_t> starts;
};
FlushedStream deflateRawInChunks(Bytes const& bytes, int level, std::size_t chunkSize, int flush);

// The extra-field record that names the chunks of an entry: id 0x6b43, its length, the chunk size
// (u32) and where each chunk after the first starts (u64), little-endian.
Bytes chunkIndexField(std::uint32_t chunkSize, std::vector<std::uint64_t> const& starts);
std::uint32_t crcOf(Bytes const& bytes);

// One entry of a hand-made archive. The claims (checksum, sizes) are written as given.
struct HandMadeEntry {
    std::string name;
    Bytes stored;
    std::uint16_t method = 0; // 0 stored, 8 deflated
    std::uint32_t crc = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t uncompressedSize = 0;
    bool zip64 = false; // sizes in the 64-bit extra field
    Bytes extraField; // further extra fields, in both records
    // The central record's offset of the local record in its 64-bit extra field, as writers put it for
    // entries past 4 GiB.
    bool offsetInZip64 = false;
};

// An intact stored or deflated entry of the bytes.
HandMadeEntry storedEntry(std::string name, Bytes const& content);
HandMadeEntry deflatedEntry(std::string name, Bytes const& content);
// An intact deflated entry of that many zero bytes, made without inflating or deflating all of them.
HandMadeEntry zerosEntry(std::string name, std::uint64_t size);

Bytes handMadeArchive(std::vector<HandMadeEntry> const& entries);
void writeFile(std::filesystem::path const& path, Bytes const& bytes);
Bytes readFile(std::filesystem::path const& path);

inline boost::filesystem::path asBoost(std::filesystem::path const& path)
{
    return boost::filesystem::path(path.string());
}

// Little-endian numbers appended to a byte list.
template <class T>
void append(Bytes& bytes, T value)
{
    for (std::size_t i = 0; i < sizeof(T); ++i)
        bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (8 * i)));
}

} // namespace precalctest
