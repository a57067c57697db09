// Archives read through minizip and written byte by byte for the tests.
#include "ArchiveContents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>

#include <minizip/unzip.h>
#include <zlib.h>

namespace precalctest {
namespace {

void appendBytes(Bytes& to, std::string const& text)
{
    to.insert(to.end(), text.begin(), text.end());
}

void appendBytes(Bytes& to, Bytes const& bytes)
{
    to.insert(to.end(), bytes.begin(), bytes.end());
}

// Reads the current entry either raw, as the stored bytes without inflating, or decoded. The local
// extra field can only be read once the entry is opened. Failures are recorded as test failures,
// and `size` bytes are returned regardless, zero-filled where nothing was read.
Bytes readCurrent(unzFile zip, bool raw, std::size_t size, Bytes* localExtraField = nullptr)
{
    Bytes bytes(size);
    int method = 0;
    int level = 0;
    EXPECT_EQ(unzOpenCurrentFile2(zip, &method, &level, raw ? 1 : 0), UNZ_OK);
    if (localExtraField) {
        // 0xffff is the largest length the 16-bit extra-field length can give.
        localExtraField->resize(0xffff);
        const int length = unzGetLocalExtrafield(zip, localExtraField->data(), unsigned(localExtraField->size()));
        EXPECT_GE(length, 0);
        localExtraField->resize(std::size_t(std::max(length, 0)));
    }
    if (size > 0) {
        EXPECT_EQ(unzReadCurrentFile(zip, bytes.data(), unsigned(size)), int(size));
    }
    EXPECT_EQ(unzCloseCurrentFile(zip), UNZ_OK);
    return bytes;
}

// The value a 32-bit size or offset field holds when the real value sits in the zip64 extra field.
constexpr std::uint32_t MAX32 = 0xffffffffu;

// The extra fields of the local record, or of the central record, which may also hold the local
// record's offset.
Bytes extraFields(HandMadeEntry const& entry, std::optional<std::uint64_t> localOffset = std::nullopt)
{
    Bytes extra;
    if (entry.zip64 || localOffset) {
        append<std::uint16_t>(extra, 1);
        append<std::uint16_t>(extra, std::uint16_t((entry.zip64 ? 16 : 0) + (localOffset ? 8 : 0)));
        if (entry.zip64) {
            append<std::uint64_t>(extra, entry.uncompressedSize);
            append<std::uint64_t>(extra, entry.compressedSize);
        }
        if (localOffset)
            append<std::uint64_t>(extra, *localOffset);
    }
    appendBytes(extra, entry.extraField);
    return extra;
}

// Sizes as the 32-bit fields hold them.
std::uint32_t field32(HandMadeEntry const& entry, std::uint64_t size)
{
    return entry.zip64 ? MAX32 : static_cast<std::uint32_t>(size);
}

} // namespace

std::vector<RawEntryInfo> readArchive(std::filesystem::path const& path)
{
    std::vector<RawEntryInfo> entries;
    // An archive that cannot be opened records a failure and yields no entries.
    unzFile zip = unzOpen64(path.c_str());
    EXPECT_NE(zip, nullptr) << path;
    if (!zip)
        return entries;
    // Entries are visited in central directory order. Each is opened twice: raw for the stored
    // bytes and local extra field, then decoded for the content.
    for (int status = unzGoToFirstFile(zip); status == UNZ_OK; status = unzGoToNextFile(zip)) {
        unz_file_info64 info{};
        char name[1024] = {};
        Bytes extra(0xffff);
        EXPECT_EQ(
            unzGetCurrentFileInfo64(zip, &info, name, sizeof(name), extra.data(), uLong(extra.size()), nullptr, 0),
            UNZ_OK);
        // Trims the buffer to the central record's actual extra field length.
        extra.resize(info.size_file_extra);
        RawEntryInfo entry;
        entry.name = name;
        entry.method = int(info.compression_method);
        entry.flag = unsigned(info.flag);
        entry.dosDate = info.dosDate;
        entry.extraFieldSize = info.size_file_extra;
        entry.extraField = std::move(extra);
        entry.stored = readCurrent(zip, true, std::size_t(info.compressed_size), &entry.localExtraField);
        entry.content = readCurrent(zip, false, std::size_t(info.uncompressed_size));
        entries.push_back(std::move(entry));
    }
    unzClose(zip);
    return entries;
}

std::vector<std::string> entryNames(std::filesystem::path const& path)
{
    std::vector<std::string> names;
    for (RawEntryInfo const& entry : readArchive(path))
        names.push_back(entry.name);
    return names;
}

// Returns the first entry with that name, or nothing when none matches.
std::optional<Bytes> entryContent(std::filesystem::path const& path, std::string const& name)
{
    for (RawEntryInfo& entry : readArchive(path))
        if (entry.name == name)
            return std::move(entry.content);
    return std::nullopt;
}

// Negative window bits give raw deflate without a zlib header or trailer, as zip entries hold.
// deflateBound makes the buffer large enough for a single Z_FINISH call to complete.
Bytes deflateRaw(Bytes const& bytes, int level)
{
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    Bytes out(deflateBound(&stream, uLong(bytes.size())));
    stream.next_in = const_cast<Bytef*>(bytes.data());
    stream.avail_in = uInt(bytes.size());
    stream.next_out = out.data();
    stream.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// Compresses the input chunk by chunk, ending every chunk but the last with the given flush mode.
// It records the output offset at which each chunk's compressed bytes begin, so starts[0] is 0.
// Empty input runs the loop once with a zero-length final chunk.
FlushedStream deflateRawInChunks(Bytes const& bytes, int level, std::size_t chunkSize, int flush)
{
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    FlushedStream result;
    // Beyond deflateBound, 16 bytes per chunk leave room for the flush markers.
    result.stored.resize(deflateBound(&stream, uLong(bytes.size())) + 16 * (bytes.size() / chunkSize + 1));
    stream.next_out = result.stored.data();
    stream.avail_out = uInt(result.stored.size());
    std::size_t start = 0;
    do {
        const std::size_t count = std::min(chunkSize, bytes.size() - start);
        const bool last = start + count == bytes.size();
        result.starts.push_back(stream.total_out);
        stream.next_in = const_cast<Bytef*>(bytes.data() + start);
        stream.avail_in = uInt(count);
        EXPECT_EQ(deflate(&stream, last ? Z_FINISH : flush), last ? Z_STREAM_END : Z_OK);
        // A full output buffer would mean the compressed stream was cut short.
        EXPECT_NE(stream.avail_out, 0u);
        start += count;
    } while (start < bytes.size());
    result.stored.resize(stream.total_out);
    deflateEnd(&stream);
    return result;
}

// Writes an extra field with id 0x6b43. It holds the chunk size, then the compressed start of
// every chunk after the first, since the first always starts at 0. For example, three starts give
// a data length of 4 + 16 = 20.
Bytes chunkIndexField(std::uint32_t chunkSize, std::vector<std::uint64_t> const& starts)
{
    Bytes field;
    append<std::uint16_t>(field, 0x6b43);
    append<std::uint16_t>(field, std::uint16_t(4 + 8 * (starts.size() - 1)));
    append<std::uint32_t>(field, chunkSize);
    for (std::size_t i = 1; i < starts.size(); ++i)
        append<std::uint64_t>(field, starts[i]);
    return field;
}

std::uint32_t crcOf(Bytes const& bytes)
{
    return std::uint32_t(crc32(0L, bytes.data(), uInt(bytes.size())));
}

HandMadeEntry storedEntry(std::string name, Bytes const& content)
{
    // Method 0 stores the content as is, so both sizes equal its length. The entry is neither
    // zip64 nor carries extra bytes.
    return {std::move(name), content, 0, crcOf(content), content.size(), content.size(), false, {}, false};
}

HandMadeEntry deflatedEntry(std::string name, Bytes const& content)
{
    // Method 8 with level 1 deflate. The CRC is always taken over the uncompressed content.
    Bytes packed = deflateRaw(content, 1);
    const std::uint64_t packedSize = packed.size();
    return {std::move(name), std::move(packed), 8, crcOf(content), packedSize, content.size(), false, {}, false};
}

HandMadeEntry zerosEntry(std::string name, std::uint64_t size)
{
    // After a full flush the compressor starts afresh, so one flushed mebibyte of zeros can be
    // repeated as it is; a final block holds the rest.
    constexpr std::size_t block = 1 << 20;
    const Bytes zeros(block, 0);
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, 1, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    Bytes out(deflateBound(&stream, uLong(block)) + 64);
    auto compress = [&](std::size_t count, int flush) {
        stream.next_in = const_cast<Bytef*>(zeros.data());
        stream.avail_in = uInt(count);
        stream.next_out = out.data();
        stream.avail_out = uInt(out.size());
        deflate(&stream, flush);
        return Bytes(out.begin(), out.begin() + std::ptrdiff_t(out.size() - stream.avail_out));
    };
    // Example: 2.5 MiB gives two copies of this flushed block followed by a final block of 0.5
    // MiB.
    const Bytes flushedBlock = compress(block, Z_FULL_FLUSH);
    const Bytes last = compress(std::size_t(size % block), Z_FINISH);
    deflateEnd(&stream);

    HandMadeEntry entry{std::move(name), {}, 8, 0, 0, size, false, {}, false};
    uLong crc = crc32(0L, Z_NULL, 0);
    // The CRC is extended block by block over the same zero buffer, so no buffer of the full size
    // is ever allocated.
    for (std::uint64_t i = 0; i < size / block; ++i) {
        appendBytes(entry.stored, flushedBlock);
        crc = crc32(crc, zeros.data(), uInt(block));
    }
    appendBytes(entry.stored, last);
    entry.crc = std::uint32_t(crc32(crc, zeros.data(), uInt(size % block)));
    entry.compressedSize = entry.stored.size();
    return entry;
}

// Each entry gets a local header followed by its stored bytes, while its central record is built
// separately. The central directory and the end record follow the last entry. Offsets and sizes
// are written as 32-bit values unless the entry moves them into zip64 fields.
Bytes handMadeArchive(std::vector<HandMadeEntry> const& entries)
{
    Bytes archive;
    Bytes directory;
    for (HandMadeEntry const& entry : entries) {
        const auto offset = std::uint32_t(archive.size());
        const Bytes extra = extraFields(entry);
        // With offsetInZip64 only the central record gains the offset in its zip64 field, and its
        // 32-bit offset becomes MAX32.
        const Bytes centralExtra = entry.offsetInZip64 ? extraFields(entry, std::uint64_t(offset)) : extra;
        // Version 45 is the version needed for zip64, and 20 otherwise.
        const std::uint16_t version = entry.zip64 ? 45 : 20;
        append<std::uint32_t>(archive, 0x04034b50);
        append<std::uint16_t>(archive, version);
        append<std::uint16_t>(archive, 0); // flags
        append<std::uint16_t>(archive, entry.method);
        append<std::uint16_t>(archive, 0); // time
        append<std::uint16_t>(archive, 0x21); // 1980-01-01
        append<std::uint32_t>(archive, entry.crc);
        append<std::uint32_t>(archive, field32(entry, entry.compressedSize));
        append<std::uint32_t>(archive, field32(entry, entry.uncompressedSize));
        append<std::uint16_t>(archive, std::uint16_t(entry.name.size()));
        append<std::uint16_t>(archive, std::uint16_t(extra.size()));
        appendBytes(archive, entry.name);
        appendBytes(archive, extra);
        appendBytes(archive, entry.stored);

        append<std::uint32_t>(directory, 0x02014b50);
        append<std::uint16_t>(directory, version);
        append<std::uint16_t>(directory, version);
        append<std::uint16_t>(directory, 0);
        append<std::uint16_t>(directory, entry.method);
        append<std::uint16_t>(directory, 0);
        append<std::uint16_t>(directory, 0x21);
        append<std::uint32_t>(directory, entry.crc);
        append<std::uint32_t>(directory, field32(entry, entry.compressedSize));
        append<std::uint32_t>(directory, field32(entry, entry.uncompressedSize));
        append<std::uint16_t>(directory, std::uint16_t(entry.name.size()));
        append<std::uint16_t>(directory, std::uint16_t(centralExtra.size()));
        append<std::uint16_t>(directory, 0); // comment
        append<std::uint16_t>(directory, 0); // disk
        append<std::uint16_t>(directory, 0); // internal attributes
        append<std::uint32_t>(directory, 0); // external attributes
        append<std::uint32_t>(directory, entry.offsetInZip64 ? MAX32 : offset);
        appendBytes(directory, entry.name);
        appendBytes(directory, centralExtra);
    }
    const auto directoryOffset = std::uint32_t(archive.size());
    appendBytes(archive, directory);
    // The end record gives disk numbers 0, the entry count twice, and the directory's size and
    // offset, with no comment.
    append<std::uint32_t>(archive, 0x06054b50);
    append<std::uint16_t>(archive, 0);
    append<std::uint16_t>(archive, 0);
    append<std::uint16_t>(archive, std::uint16_t(entries.size()));
    append<std::uint16_t>(archive, std::uint16_t(entries.size()));
    append<std::uint32_t>(archive, std::uint32_t(directory.size()));
    append<std::uint32_t>(archive, directoryOffset);
    append<std::uint16_t>(archive, 0);
    return archive;
}

void writeFile(std::filesystem::path const& path, Bytes const& bytes)
{
    // Truncates any existing file. A failed write stops only this helper.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<char const*>(bytes.data()), std::streamsize(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

Bytes readFile(std::filesystem::path const& path)
{
    // Reads the whole file; a file that cannot be opened yields no bytes.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace precalctest
