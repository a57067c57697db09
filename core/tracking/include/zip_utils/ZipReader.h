// Reading whole entries of a ZIP archive by name. Entry sizes and contents come from outside, so an
// entry is only extracted when its claimed size is bounded, inflation stops at that size and the
// checksum must match; names are only ever compared, never used as paths. Entries may be read by
// several threads at once: only finding an entry takes turns, its bytes are read and inflated by
// each caller on its own (an entry that names its independent chunks with the help of the default
// pool).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "zip_utils/ZipArchiver.h"
#include "zip_utils/detail/DeflateChunks.h"

struct unz_file_info64_s;

namespace zip_utils {

class ZipReader : public ZipArchiver {
public:
    // Entries claiming more bytes are refused before anything is allocated (a frame entry of the
    // analysis file stays below 6 MB).
    static constexpr std::uint64_t MAX_ENTRY_SIZE = 64ull * 1024 * 1024;

    // Sole owner of an extracted entry's bytes.
    class EntryBufferOwner {
    public:
        // The bytes handed on without an owner; whoever takes them makes a new owner of them.
        struct Ref {
            void* buffer = nullptr;
            std::size_t size = 0;
        };

        EntryBufferOwner() = default;
        explicit EntryBufferOwner(Ref ref) : data(ref.buffer), count(ref.size) {}
        EntryBufferOwner(EntryBufferOwner&& other) noexcept : EntryBufferOwner(other.release()) {}
        EntryBufferOwner& operator=(EntryBufferOwner&& other) noexcept;
        ~EntryBufferOwner();

        // Hands the bytes over and leaves this owner empty (null, 0).
        Ref release() noexcept;
        operator Ref() && noexcept { return release(); }

        void const* buffer() const { return data; }
        std::size_t bufferSize() const { return count; }

    private:
        void* data = nullptr;
        std::size_t count = 0;
    };

    // A missing, unreadable or damaged archive leaves the reader false.
    explicit ZipReader(boost::filesystem::path const& path);
    ~ZipReader() override;

    bool hasEntry(std::string const& name) const;

    // The entry's bytes; empty when there is no such entry, when it cannot be extracted (too large,
    // damaged, a checksum that does not match) or when the reader is false.
    EntryBufferOwner readEntry(std::string const& name) const;
    // The same into a buffer whose memory is reused; false (and an empty buffer) instead of an empty
    // owner.
    bool readEntry(std::string const& name, std::vector<std::uint8_t>& into) const;
    // The same into memory the caller gives for the entry's size (null refuses the entry); false when
    // the entry cannot be read, the memory's content is then unspecified.
    bool readEntry(std::string const& name, std::function<void*(std::size_t size)> const& memoryFor) const;

private:
    // Where an entry's record lies in the central directory.
    struct EntryPosition {
        std::uint64_t directoryOffset = 0;
        std::uint64_t index = 0;
    };

    // Where an entry's stored bytes lie and what they must inflate to.
    struct StoredEntry {
        std::uint64_t dataOffset = 0;
        std::uint64_t storedSize = 0;
        std::size_t size = 0;
        std::uint32_t crc = 0;
        bool deflated = false;
        // The independent chunks of a deflated entry, when its record names them.
        std::optional<detail::ChunkIndex> chunks;
    };

    void indexEntries();
    // Checks the entry's records; none when it cannot be read. Under the mutex.
    std::optional<StoredEntry> findEntry(std::string const& name) const;
    // Where the stored bytes of minizip's current entry start, from its records; none when they
    // disagree. Under the mutex, after the entry's extra fields were read.
    std::optional<std::uint64_t> storedBytesOffset(std::string const& name, std::uint64_t centralOffset,
                                                   unz_file_info64_s const& info, std::size_t extraSize) const;
    std::optional<std::uint64_t> offsetByMinizip() const;
    // Reads and inflates the stored bytes into `buffer` (the entry's size) and checks them.
    bool extract(StoredEntry const& entry, void* buffer) const;

    std::unordered_map<std::string, EntryPosition> entries;
    // The minizip handle serves one look-up at a time.
    mutable std::mutex handleMutex;
    // The extra fields of the record being looked up (under the mutex).
    mutable std::vector<std::uint8_t> extraFields;
};

} // namespace zip_utils
