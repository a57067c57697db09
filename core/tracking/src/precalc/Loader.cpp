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

// Records are features as they lie in memory, so an entry is inflated straight into the list's
// memory and its records moved to the front; only the flag byte, which may hold any value, is then
// turned into a proper bool.
using wn::math::FeatureInfo;
using wn::math::FlowQuality;
static_assert(sizeof(FeatureInfo) == wn::math::FEATURE_RECORD_SIZE && offsetof(FeatureInfo, x) == 4 &&
              offsetof(FeatureInfo, y) == 8 && offsetof(FeatureInfo, quality) == 12 &&
              offsetof(FeatureInfo, flowQuality) == 16 && offsetof(FlowQuality, flowError) == 4 &&
              offsetof(FlowQuality, tracked) == 8 && std::is_trivially_copyable_v<FeatureInfo>);
constexpr std::size_t FLAG_OFFSET = 24;

// Turns the entry's bytes at the start of `features` into its `count` records.
void decodeRecordsInPlace(std::vector<FeatureInfo>& features, std::size_t offset, std::size_t count)
{
    auto* bytes = reinterpret_cast<std::uint8_t*>(features.data());
    std::memmove(bytes, bytes + offset, count * wn::math::FEATURE_RECORD_SIZE);
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t& flag = bytes[i * wn::math::FEATURE_RECORD_SIZE + FLAG_OFFSET];
        flag = flag != 0 ? 1 : 0;
    }
    features.resize(count);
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
    std::size_t entrySize = 0;
    const bool read = impl->reader.readEntry(name, [&](std::size_t size) -> void* {
        entrySize = size;
        into.resize(size / wn::math::FEATURE_RECORD_SIZE + 1);
        return into.data();
    });
    if (!read) {
        // An entry that exists but cannot be extracted is damage, not a missing frame.
        if (impl->reader.hasEntry(name))
            throwCorrupted();
        throw MissingDataException(time, forward);
    }
    if (entrySize < FRAME_HEAD_SIZE)
        throwCorrupted();
    auto const* bytes = reinterpret_cast<std::uint8_t const*>(into.data());
    checkAndThrowMagicAndVersion(readLittleEndian<std::uint64_t>(bytes), readLittleEndian<std::uint64_t>(bytes + 8));
    const auto offset = readLittleEndian<std::uint64_t>(bytes + 16);
    const auto size = readLittleEndian<std::uint64_t>(bytes + 24);
    if (offset > entrySize || size > entrySize - offset || size % wn::math::FEATURE_RECORD_SIZE != 0)
        throwCorrupted();
    decodeRecordsInPlace(into, offset, size / wn::math::FEATURE_RECORD_SIZE);
    WN_LOG_DEBUG << into.size() << " features loaded";
}

} // namespace wn::precalc
