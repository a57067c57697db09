// Reading whole entries of a ZIP archive by name. Entry sizes and contents come from outside, so an
// entry is only extracted when its claimed size is bounded, inflation stops at that size and the
// checksum must match; names are only ever compared, never used as paths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "zip_utils/ZipArchiver.h"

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

private:
    // Where an entry's record lies in the central directory.
    struct EntryPosition {
        std::uint64_t directoryOffset = 0;
        std::uint64_t index = 0;
    };

    void indexEntries();
    // Makes the entry current and opens it; its size, or none when it cannot be read.
    std::optional<std::size_t> openEntry(std::string const& name) const;
    bool extractOpenEntry(void* buffer, std::size_t size) const;

    std::unordered_map<std::string, EntryPosition> entries;
};

} // namespace zip_utils
