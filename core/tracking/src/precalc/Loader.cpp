// Reading the header and the frame entries of an analysis file. Every size in an entry is checked
// against the bytes actually extracted before anything is copied.
#include "wn/precalc/Loader.h"

#include <cstddef>
#include <cstring>
#include <type_traits>
#include <vector>

#include "logging/Logging.h"
#include "wn/precalc/Exceptions.h"
#include "wn/precalc/detail/Format.h"
#include "zip_utils/ZipReader.h"

namespace wn::precalc {
namespace {

using namespace detail;

[[noreturn]] void throwCorrupted()
{
    throw PrecalcLoadingException("analysis file seems to be corrupted");
}

// Records are features as they lie in memory, so an entry's records are copied into the list as
// they are, once the flag byte, which may hold any value, has been turned into a proper bool.
using wn::math::FeatureInfo;
using wn::math::FlowQuality;
static_assert(sizeof(FeatureInfo) == wn::math::FEATURE_RECORD_SIZE && offsetof(FeatureInfo, x) == 4 &&
              offsetof(FeatureInfo, y) == 8 && offsetof(FeatureInfo, quality) == 12 &&
              offsetof(FeatureInfo, flowQuality) == 16 && offsetof(FlowQuality, flowError) == 4 &&
              offsetof(FlowQuality, tracked) == 8 && std::is_trivially_copyable_v<FeatureInfo>);
constexpr std::size_t FLAG_OFFSET = 24;

// Each thread's entry bytes between reads, kept for their memory (large entries read into fresh
// memory every frame would cost more in page faults than in reading), unless unusually large.
class EntryScratch {
public:
    static constexpr std::size_t KEPT_CAPACITY = 16u << 20;

    std::vector<std::uint8_t>& bytes() { return memory; }
    void trim()
    {
        if (memory.capacity() > KEPT_CAPACITY)
            std::vector<std::uint8_t>().swap(memory);
    }

private:
    std::vector<std::uint8_t> memory;
};

thread_local EntryScratch entryScratch;

// The `count` records at `records` as features: flags made proper bools, then copied whole.
void decodeRecords(std::uint8_t* records, std::size_t count, wn::math::FeatureInfoList& into)
{
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t& flag = records[i * wn::math::FEATURE_RECORD_SIZE + FLAG_OFFSET];
        flag = flag != 0 ? 1 : 0;
    }
    into.resize(count);
    if (count == 0)
        return; // an empty list may have no memory to copy into
    std::memcpy(static_cast<void*>(into.data()), records, count * wn::math::FEATURE_RECORD_SIZE);
}

} // namespace

class LoaderImpl {
public:
    explicit LoaderImpl(boost::filesystem::path const& path) : reader(path), path(path.string()) {}

    // Safe for several threads: each call inflates into its own memory.
    zip_utils::ZipReader reader;
    std::string path;
};

Loader::Loader(boost::filesystem::path const& path) : impl(std::make_unique<LoaderImpl>(path))
{
    WN_LOG_DEBUG << "Precalc: opening \"" << path << "\" precalc file";
}

Loader::~Loader() = default;

PrecalcInfo Loader::loadInfo() const
{
    if (!impl->reader)
        throw PrecalcOpenFileException(impl->path);
    const zip_utils::ZipReader::EntryBufferOwner entry = impl->reader.readEntry(PRECALC_HEADER_NAME);
    if (!entry.buffer() || entry.bufferSize() != HEADER_SIZE)
        throwCorrupted();
    auto const* bytes = static_cast<std::uint8_t const*>(entry.buffer());
    checkAndThrowMagicAndVersion(readLittleEndian<std::uint64_t>(bytes), readLittleEndian<std::uint64_t>(bytes + 8));
    return {readLittleEndian<std::uint64_t>(bytes + 16), readLittleEndian<std::uint64_t>(bytes + 24),
            readLittleEndian<std::int32_t>(bytes + 32), readLittleEndian<std::int32_t>(bytes + 36)};
}

wn::math::FeatureInfoList Loader::load(double time, bool forward) const
{
    wn::math::FeatureInfoList features;
    load(time, forward, features);
    return features;
}

void Loader::load(double time, bool forward, wn::math::FeatureInfoList& into) const
{
    WN_LOG_DEBUG << "Precalc: loading " << (forward ? "forward" : "backward") << " features at frame " << time;
    if (!impl->reader)
        throw PrecalcOpenFileException(impl->path);
    const std::string name = makeFrameEntryName(time, forward);
    std::vector<std::uint8_t>& entry = entryScratch.bytes();
    const bool read = impl->reader.readEntry(name, entry);
    struct Trim {
        ~Trim() { entryScratch.trim(); }
    } trimAfterwards;
    if (!read) {
        // An entry that exists but cannot be extracted is damage, not a missing frame.
        if (impl->reader.hasEntry(name))
            throwCorrupted();
        throw MissingDataException(time, forward);
    }
    if (entry.size() < FRAME_HEAD_SIZE)
        throwCorrupted();
    checkAndThrowMagicAndVersion(readLittleEndian<std::uint64_t>(entry.data()),
                                 readLittleEndian<std::uint64_t>(entry.data() + 8));
    const auto offset = readLittleEndian<std::uint64_t>(entry.data() + 16);
    const auto size = readLittleEndian<std::uint64_t>(entry.data() + 24);
    if (offset > entry.size() || size > entry.size() - offset || size % wn::math::FEATURE_RECORD_SIZE != 0)
        throwCorrupted();
    decodeRecords(entry.data() + offset, size / wn::math::FEATURE_RECORD_SIZE, into);
    WN_LOG_DEBUG << into.size() << " features loaded";
}

} // namespace wn::precalc
