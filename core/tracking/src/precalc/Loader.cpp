// Reading the header and the frame entries of an analysis file. Every size in an entry is checked
// against the bytes actually extracted before anything is copied.
#include "wn/precalc/Loader.h"

#include <cstddef>
#include <cstring>
#include <mutex>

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

// Records are features as they lie in memory, so each is copied whole; only the flag byte, which may
// hold any value, is turned into a proper bool.
using wn::math::FeatureInfo;
using wn::math::FlowQuality;
static_assert(sizeof(FeatureInfo) == wn::math::FEATURE_RECORD_SIZE && offsetof(FeatureInfo, x) == 4 &&
              offsetof(FeatureInfo, y) == 8 && offsetof(FeatureInfo, quality) == 12 &&
              offsetof(FeatureInfo, flowQuality) == 16 && offsetof(FlowQuality, flowError) == 4 &&
              offsetof(FlowQuality, tracked) == 8);
constexpr std::size_t FLAG_OFFSET = 24;

void decodeRecords(std::uint8_t const* records, std::size_t count, wn::math::FeatureInfoList& features)
{
    // Only elements beyond the list's old size are initialised; reused ones are overwritten.
    features.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t const* record = records + i * wn::math::FEATURE_RECORD_SIZE;
        std::memcpy(static_cast<void*>(&features[i]), record, FLAG_OFFSET);
        features[i].flowQuality.tracked = record[FLAG_OFFSET] != 0;
    }
}

} // namespace

class LoaderImpl {
public:
    explicit LoaderImpl(boost::filesystem::path const& path) : reader(path), path(path.string()) {}

    zip_utils::ZipReader reader;
    std::string path;
    // The archive handle and `entry` serve one call at a time.
    std::mutex mutex;
    // The extracted bytes of the last entry read; its memory is reused.
    std::vector<std::uint8_t> entry;
};

Loader::Loader(boost::filesystem::path const& path) : impl(std::make_unique<LoaderImpl>(path))
{
    WN_LOG_DEBUG << "Precalc: opening \"" << path << "\" precalc file";
}

Loader::~Loader() = default;

PrecalcInfo Loader::loadInfo() const
{
    std::lock_guard lock(impl->mutex);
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
    std::lock_guard lock(impl->mutex);
    if (!impl->reader)
        throw PrecalcOpenFileException(impl->path);
    const std::string name = makeFrameEntryName(time, forward);
    if (!impl->reader.readEntry(name, impl->entry)) {
        // An entry that exists but cannot be extracted is damage, not a missing frame.
        if (impl->reader.hasEntry(name))
            throwCorrupted();
        throw MissingDataException(time, forward);
    }
    const std::size_t entrySize = impl->entry.size();
    if (entrySize < FRAME_HEAD_SIZE)
        throwCorrupted();
    std::uint8_t const* bytes = impl->entry.data();
    checkAndThrowMagicAndVersion(readLittleEndian<std::uint64_t>(bytes), readLittleEndian<std::uint64_t>(bytes + 8));
    const auto offset = readLittleEndian<std::uint64_t>(bytes + 16);
    const auto size = readLittleEndian<std::uint64_t>(bytes + 24);
    if (offset > entrySize || size > entrySize - offset || size % wn::math::FEATURE_RECORD_SIZE != 0)
        throwCorrupted();
    decodeRecords(bytes + offset, size / wn::math::FEATURE_RECORD_SIZE, into);
    WN_LOG_DEBUG << into.size() << " features loaded";
}

} // namespace wn::precalc
