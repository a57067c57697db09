// Reading entries of a ZIP archive into memory through minizip, by name.
#include "zip_utils/ZipReader.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include <minizip/unzip.h>

#include "zip_utils/StdioFunctions.h"

namespace zip_utils {
namespace {

// The longest name the format can store, and its terminating zero.
constexpr std::size_t NAME_BUFFER_SIZE = 0xffff + 1;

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

std::optional<std::size_t> ZipReader::openEntry(std::string const& name) const
{
    const auto found = entries.find(name);
    if (!archive || found == entries.end())
        return std::nullopt;
    unzFile zip = asUnzip(archive);
    unz64_file_pos position{found->second.directoryOffset, found->second.index};
    unz_file_info64 info{};
    if (unzGoToFilePos64(zip, &position) != UNZ_OK ||
        unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK ||
        info.uncompressed_size > MAX_ENTRY_SIZE || unzOpenCurrentFile(zip) != UNZ_OK)
        return std::nullopt;
    return static_cast<std::size_t>(info.uncompressed_size);
}

// minizip stops inflating at the claimed size; the checksum is compared when the entry is closed after
// all of it was read.
bool ZipReader::extractOpenEntry(void* buffer, std::size_t size) const
{
    unzFile zip = asUnzip(archive);
    const int read = buffer && size > 0 ? unzReadCurrentFile(zip, buffer, unsigned(size)) : 0;
    const int closed = unzCloseCurrentFile(zip);
    return buffer && read == static_cast<int>(size) && closed == UNZ_OK;
}

ZipReader::EntryBufferOwner ZipReader::readEntry(std::string const& name) const
{
    const std::optional<std::size_t> size = openEntry(name);
    if (!size)
        return {};
    EntryBufferOwner owner(EntryBufferOwner::Ref{std::malloc(*size == 0 ? 1 : *size), *size});
    if (!extractOpenEntry(const_cast<void*>(owner.buffer()), *size))
        return {};
    return owner;
}

bool ZipReader::readEntry(std::string const& name, std::vector<std::uint8_t>& into) const
{
    const std::optional<std::size_t> size = openEntry(name);
    if (!size)
        return false;
    into.resize(std::max<std::size_t>(*size, 1));
    const bool extracted = extractOpenEntry(into.data(), *size);
    into.resize(extracted ? *size : 0);
    return extracted;
}

} // namespace zip_utils
