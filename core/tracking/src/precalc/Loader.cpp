// Reading the header and the frame entries of an analysis file. Every size in an entry is checked
// against the bytes actually extracted before anything is copied.
#include "wn/precalc/Loader.h"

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

} // namespace

class LoaderImpl {
public:
    explicit LoaderImpl(boost::filesystem::path const& path) : reader(path), path(path.string()) {}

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
    WN_LOG_DEBUG << "Precalc: loading " << (forward ? "forward" : "backward") << " features at frame " << time;
    if (!impl->reader)
        throw PrecalcOpenFileException(impl->path);
    const std::string name = makeFrameEntryName(time, forward);
    const zip_utils::ZipReader::EntryBufferOwner entry = impl->reader.readEntry(name);
    if (!entry.buffer()) {
        // An entry that exists but cannot be extracted is damage, not a missing frame.
        if (impl->reader.hasEntry(name))
            throwCorrupted();
        throw MissingDataException(time, forward);
    }
    const std::size_t entrySize = entry.bufferSize();
    if (entrySize < FRAME_HEAD_SIZE)
        throwCorrupted();
    auto const* bytes = static_cast<std::uint8_t const*>(entry.buffer());
    checkAndThrowMagicAndVersion(readLittleEndian<std::uint64_t>(bytes), readLittleEndian<std::uint64_t>(bytes + 8));
    const auto offset = readLittleEndian<std::uint64_t>(bytes + 16);
    const auto size = readLittleEndian<std::uint64_t>(bytes + 24);
    if (offset > entrySize || size > entrySize - offset || size % wn::math::FEATURE_RECORD_SIZE != 0)
        throwCorrupted();
    wn::math::FeatureInfoList features;
    features.reserve(size / wn::math::FEATURE_RECORD_SIZE);
    for (std::uint64_t at = offset; at < offset + size; at += wn::math::FEATURE_RECORD_SIZE)
        features.push_back(wn::math::fromRecord(bytes + at));
    WN_LOG_DEBUG << features.size() << " features loaded";
    return features;
}

} // namespace wn::precalc
