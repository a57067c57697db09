// Reading entries of a ZIP archive into memory by name: minizip walks the central directory; an
// entry's central and local records are read and checked here, since minizip takes the local record's
// offset from the 32-bit field even where the zip64 extra field holds it (entries past 4 GiB). The
// stored bytes are read with a positioned read, so that callers need not take turns, and inflated by
// zlib straight into the caller's buffer, chunk by chunk on the default pool when the entry names its
// independent chunks (see detail/DeflateChunks.h).
#include "zip_utils/ZipReader.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include <minizip/unzip.h>
#include <unistd.h>
#include <zlib.h>

#include "zip_utils/detail/StdioFunctions.h"
#include "zip_utils/detail/DeflateChunks.h"

namespace zip_utils {
namespace {

// The longest name the format can store, and its terminating zero.
constexpr std::size_t NAME_BUFFER_SIZE = 0xffff + 1;
// The most extra-field bytes a record can hold.
constexpr std::size_t EXTRA_FIELDS_CAPACITY = 0xffff;

unzFile asUnzip(void* archive)
{
    return static_cast<unzFile>(archive);
}

// Stands for the minizip handle of an archive without entries, which minizip cannot open: it never
// looks for the end record at the very start of the file.
char emptyArchiveMark;

// Whether the file holds nothing but an end record of no entries (and its comment).
bool isEmptyArchive(std::FILE* file)
{
    constexpr long END_RECORD_SIZE = 22;
    if (std::fseek(file, 0, SEEK_END) != 0)
        return false;
    const long size = std::ftell(file);
    if (size < END_RECORD_SIZE || size > END_RECORD_SIZE + 0xffff || std::fseek(file, 0, SEEK_SET) != 0)
        return false;
    unsigned char record[END_RECORD_SIZE];
    if (std::fread(record, 1, sizeof(record), file) != sizeof(record))
        return false;
    const unsigned char signature[] = {'P', 'K', 5, 6};
    const long commentLength = record[20] | record[21] << 8;
    return std::equal(signature, signature + 4, record) &&
        std::all_of(record + 4, record + 20, [](unsigned char byte) { return byte == 0; }) &&
        commentLength == size - END_RECORD_SIZE;
}

// Reads `size` bytes at `offset`; false when the file ends before them or cannot be read.
bool readFully(int descriptor, void* into, std::size_t size, std::uint64_t offset)
{
    auto* bytes = static_cast<char*>(into);
    while (size > 0) {
        const ssize_t read = ::pread(descriptor, bytes, size, static_cast<off_t>(offset));
        if (read < 0 && errno == EINTR)
            continue;
        if (read <= 0)
            return false;
        bytes += read;
        size -= static_cast<std::size_t>(read);
        offset += static_cast<std::uint64_t>(read);
    }
    return true;
}

std::uint16_t readU16(std::uint8_t const* bytes)
{
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

std::uint32_t readU32(std::uint8_t const* bytes)
{
    return static_cast<std::uint32_t>(readU16(bytes)) | static_cast<std::uint32_t>(readU16(bytes + 2)) << 16;
}

std::uint64_t readU64(std::uint8_t const* bytes)
{
    return static_cast<std::uint64_t>(readU32(bytes)) | static_cast<std::uint64_t>(readU32(bytes + 4)) << 32;
}

// The records' fixed parts, as far as they are read here.
constexpr std::size_t CENTRAL_RECORD_SIZE = 46;
constexpr std::size_t LOCAL_RECORD_SIZE = 30;
constexpr std::uint32_t CENTRAL_SIGNATURE = 0x02014b50;
constexpr std::uint32_t LOCAL_SIGNATURE = 0x04034b50;
// A 32-bit field whose value lies in the zip64 extra field.
constexpr std::uint32_t IN_ZIP64_FIELD = 0xffffffff;
constexpr std::uint16_t ZIP64_FIELD_ID = 0x0001;
// General-purpose flag bit 3: checksum and sizes follow the data instead of the local record.
constexpr std::uint16_t DATA_DESCRIPTOR_FLAG = 1u << 3;

// The data of the zip64 extra field among a record's extra fields; none when absent or cut short.
std::optional<std::pair<std::uint8_t const*, std::size_t>> zip64Field(std::uint8_t const* fields, std::size_t size)
{
    for (std::size_t at = 0; at + 4 <= size;) {
        const std::uint16_t id = readU16(fields + at);
        const std::size_t length = readU16(fields + at + 2);
        if (at + 4 + length > size)
            return std::nullopt;
        if (id == ZIP64_FIELD_ID)
            return std::pair(fields + at + 4, length);
        at += 4 + length;
    }
    return std::nullopt;
}

// Where the local record of the entry starts, from its central record: the 32-bit offset, or the
// zip64 field's when that one is full. The zip64 field holds, in this order and each only when its
// 32-bit field is full, the uncompressed size, the compressed size and the offset.
std::optional<std::uint64_t> localRecordOffset(std::uint8_t const* central, std::uint8_t const* extra,
                                               std::size_t extraSize)
{
    const std::uint32_t offset = readU32(central + 42);
    if (offset != IN_ZIP64_FIELD)
        return offset;
    const auto field = zip64Field(extra, extraSize);
    if (!field)
        return std::nullopt;
    const std::size_t skipped =
        (readU32(central + 24) == IN_ZIP64_FIELD ? 8 : 0) + (readU32(central + 20) == IN_ZIP64_FIELD ? 8 : 0);
    if (field->second < skipped + 8)
        return std::nullopt;
    return readU64(field->first + skipped);
}

// More stored bytes than any deflate stream of `size` bytes needs (zlib's bound is below it): such an
// entry is refused before its bytes are read into memory.
std::uint64_t storedSizeBound(std::size_t size)
{
    return size + size / 8 + size / 64 + 1024;
}

// The memory of each thread's stored bytes between entries, neither cleared nor copied when it grows
// (the bytes are read over it), and given back when an unusually large entry was read.
class StoredScratch {
public:
    static constexpr std::size_t KEPT_CAPACITY = 16u << 20;

    std::uint8_t* bytesFor(std::size_t size)
    {
        if (size > capacity || !memory) {
            memory.reset(); // before the new memory: at most one of them at a time
            memory = std::make_unique_for_overwrite<std::uint8_t[]>(std::max<std::size_t>(size, 1));
            capacity = size;
        }
        return memory.get();
    }
    void trim()
    {
        if (capacity > KEPT_CAPACITY) {
            memory.reset();
            capacity = 0;
        }
    }

private:
    std::unique_ptr<std::uint8_t[]> memory;
    std::size_t capacity = 0;
};

thread_local StoredScratch storedScratch;

} // namespace

ZipReader::EntryBufferOwner& ZipReader::EntryBufferOwner::operator=(EntryBufferOwner&& other) noexcept
{
    if (this != &other) {
        std::free(data);
        const Ref taken = other.release();
        data = taken.buffer;
        count = taken.size;
    }
    return *this;
}

ZipReader::EntryBufferOwner::~EntryBufferOwner()
{
    std::free(data);
}

ZipReader::EntryBufferOwner::Ref ZipReader::EntryBufferOwner::release() noexcept
{
    return {std::exchange(data, nullptr), std::exchange(count, 0)};
}

ZipReader::ZipReader(boost::filesystem::path const& path) : ZipArchiver(path, READ)
{
    if (!file)
        return;
    zlib_filefunc64_def functions = detail::stdioFunctions();
    archive = unzOpen2_64(file, &functions);
    if (archive)
        indexEntries();
    else if (isEmptyArchive(file))
        archive = &emptyArchiveMark;
    else
        closeFile();
}

ZipReader::~ZipReader()
{
    if (archive && archive != &emptyArchiveMark)
        unzClose(asUnzip(archive));
    archive = nullptr;
}

// One walk over the central directory, so that later look-ups cost no scan. Only records that can be
// read are indexed; a name seen twice keeps its first entry.
void ZipReader::indexEntries()
{
    std::vector<char> name(NAME_BUFFER_SIZE);
    for (int status = unzGoToFirstFile(asUnzip(archive)); status == UNZ_OK;
         status = unzGoToNextFile(asUnzip(archive))) {
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(asUnzip(archive), &info, name.data(), static_cast<uLong>(name.size()), nullptr, 0,
                                    nullptr, 0) != UNZ_OK)
            break;
        unz64_file_pos position{};
        if (unzGetFilePos64(asUnzip(archive), &position) != UNZ_OK)
            break;
        const std::size_t length = std::min<std::size_t>(info.size_filename, name.size() - 1);
        entries.emplace(std::string(name.data(), length),
                        EntryPosition{position.pos_in_zip_directory, position.num_of_file});
    }
}

bool ZipReader::hasEntry(std::string const& name) const
{
    return entries.contains(name);
}

std::optional<ZipReader::StoredEntry> ZipReader::findEntry(std::string const& name) const
{
    const auto found = entries.find(name);
    if (!archive || found == entries.end())
        return std::nullopt;
    std::lock_guard lock(handleMutex);
    unzFile zip = asUnzip(archive);
    unz64_file_pos position{found->second.directoryOffset, found->second.index};
    unz_file_info64 info{};
    extraFields.resize(EXTRA_FIELDS_CAPACITY);
    if (unzGoToFilePos64(zip, &position) != UNZ_OK ||
        unzGetCurrentFileInfo64(zip, &info, nullptr, 0, extraFields.data(), static_cast<uLong>(extraFields.size()),
                                nullptr, 0) != UNZ_OK ||
        info.uncompressed_size > MAX_ENTRY_SIZE || (info.flag & 1u) != 0 ||
        (info.compression_method != 0 && info.compression_method != Z_DEFLATED))
        return std::nullopt;
    const std::size_t extraSize = std::min<std::size_t>(info.size_file_extra, extraFields.size());
    const std::optional<std::uint64_t> dataOffset =
        storedBytesOffset(name, found->second.directoryOffset, info, extraSize);
    if (!dataOffset)
        return std::nullopt;
    StoredEntry entry{*dataOffset,
                      info.compressed_size,
                      static_cast<std::size_t>(info.uncompressed_size),
                      static_cast<std::uint32_t>(info.crc),
                      info.compression_method == Z_DEFLATED,
                      std::nullopt};
    if (entry.deflated)
        entry.chunks = detail::findChunkIndex(extraFields.data(), extraSize, entry.storedSize, entry.size);
    return entry;
}

// The local record must be where the central record says and agree with it: signature, method, name
// (the central record's, which the index holds), and the checksum and sizes unless they follow the
// data. A central record not found where minizip
// says it lies (an archive behind other bytes) is left to minizip, which knows their count.
std::optional<std::uint64_t> ZipReader::storedBytesOffset(std::string const& name, std::uint64_t centralOffset,
                                                          unz_file_info64_s const& info, std::size_t extraSize) const
{
    const int descriptor = ::fileno(file);
    std::uint8_t central[CENTRAL_RECORD_SIZE];
    if (!readFully(descriptor, central, sizeof(central), centralOffset) || readU32(central) != CENTRAL_SIGNATURE ||
        readU16(central + 28) != info.size_filename || readU16(central + 30) != info.size_file_extra ||
        readU16(central + 32) != info.size_file_comment)
        return offsetByMinizip();
    const std::optional<std::uint64_t> localOffset = localRecordOffset(central, extraFields.data(), extraSize);
    std::uint8_t local[LOCAL_RECORD_SIZE];
    if (!localOffset || !readFully(descriptor, local, sizeof(local), *localOffset) ||
        readU32(local) != LOCAL_SIGNATURE || readU16(local + 8) != info.compression_method ||
        readU16(local + 26) != info.size_filename)
        return std::nullopt;
    if ((readU16(local + 6) & DATA_DESCRIPTOR_FLAG) == 0) {
        const std::uint32_t compressed = readU32(local + 18);
        const std::uint32_t uncompressed = readU32(local + 22);
        if (readU32(local + 14) != info.crc || (compressed != IN_ZIP64_FIELD && compressed != info.compressed_size) ||
            (uncompressed != IN_ZIP64_FIELD && uncompressed != info.uncompressed_size))
            return std::nullopt;
    }
    std::string localName(name.size(), '\0');
    if (!readFully(descriptor, localName.data(), localName.size(), *localOffset + LOCAL_RECORD_SIZE) ||
        localName != name)
        return std::nullopt;
    return *localOffset + LOCAL_RECORD_SIZE + info.size_filename + readU16(local + 28);
}

// Opened raw: minizip checks the local record against the directory and tells where the bytes lie.
std::optional<std::uint64_t> ZipReader::offsetByMinizip() const
{
    unzFile zip = asUnzip(archive);
    int method = 0;
    int level = 0;
    if (unzOpenCurrentFile2(zip, &method, &level, 1) != UNZ_OK)
        return std::nullopt;
    const ZPOS64_T offset = unzGetCurrentFileZStreamPos64(zip);
    unzCloseCurrentFile(zip);
    return offset;
}

// Inflation stops at the claimed size: a stream that would give more, or ends before it, is refused,
// and so are bytes whose checksum does not match.
bool ZipReader::extract(StoredEntry const& entry, void* buffer) const
{
    const int descriptor = ::fileno(file);
    if (!entry.deflated) {
        return entry.storedSize == entry.size && readFully(descriptor, buffer, entry.size, entry.dataOffset) &&
            detail::crc32Of(buffer, entry.size) == entry.crc;
    }
    if (entry.storedSize > storedSizeBound(entry.size))
        return false;
    const auto storedSize = static_cast<std::size_t>(entry.storedSize);
    std::uint8_t* stored = storedScratch.bytesFor(storedSize);
    bool inflated = readFully(descriptor, stored, storedSize, entry.dataOffset);
    // Chunks that do not inflate as their index says are inflated again as one stream: the index is a
    // shortcut, never the last word on the entry.
    if (inflated &&
        !(entry.chunks && detail::inflateChunks(stored, storedSize, *entry.chunks, buffer, entry.size, entry.crc)))
        inflated = detail::inflateRaw(stored, storedSize, buffer, entry.size, true) &&
            detail::crc32Of(buffer, entry.size) == entry.crc;
    storedScratch.trim();
    return inflated;
}

ZipReader::EntryBufferOwner ZipReader::readEntry(std::string const& name) const
{
    const std::optional<StoredEntry> entry = findEntry(name);
    if (!entry)
        return {};
    EntryBufferOwner owner(EntryBufferOwner::Ref{std::malloc(entry->size == 0 ? 1 : entry->size), entry->size});
    if (!owner.buffer() || !extract(*entry, const_cast<void*>(owner.buffer())))
        return {};
    return owner;
}

bool ZipReader::readEntry(std::string const& name, std::vector<std::uint8_t>& into) const
{
    const bool extracted = readEntry(name, [&into](std::size_t size) -> void* {
        static std::uint8_t nothing; // an empty entry is read into no bytes
        into.resize(size);
        return size == 0 ? &nothing : into.data();
    });
    if (!extracted)
        into.clear();
    return extracted;
}

bool ZipReader::readEntry(std::string const& name, std::function<void*(std::size_t)> const& memoryFor) const
{
    const std::optional<StoredEntry> entry = findEntry(name);
    if (!entry)
        return false;
    void* memory = memoryFor(entry->size);
    return memory != nullptr && extract(*entry, memory);
}

} // namespace zip_utils
