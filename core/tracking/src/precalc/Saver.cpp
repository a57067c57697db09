// Writing frame entries and the header of an analysis file.
#include "wn/precalc/detail/Saver.h"

#include <algorithm>
#include <vector>

#include <boost/filesystem/operations.hpp>

#include "logging/Logging.h"
#include "wn/precalc/Exceptions.h"
#include "wn/precalc/detail/Format.h"

namespace wn::precalc::detail {
namespace {

// Compression level given to the entry writer for every entry of the file.
constexpr std::int32_t COMPRESSION_LEVEL = 1;

// Orders features by id; it is used both to test whether the list is already sorted and to sort a
// copy.
bool cmpIds(wn::math::FeatureInfo const& a, wn::math::FeatureInfo const& b)
{
    return a.id < b.id;
}

// The absolute target, checked before anything is created.
boost::filesystem::path checkedTarget(boost::filesystem::path const& path)
{
    // The parent directory must exist, and the target may be missing or a regular file; a status
    // error or a missing parent, and an existing target of any other kind (a directory, for
    // example), throw `PrecalcOpenFileException` with the absolute path.
    const boost::filesystem::path absolute = boost::filesystem::absolute(path);
    boost::system::error_code error;
    const boost::filesystem::file_status parent = boost::filesystem::status(absolute.parent_path(), error);
    if (error || parent.type() == boost::filesystem::file_not_found)
        throw PrecalcOpenFileException(absolute.string());
    const boost::filesystem::file_status target = boost::filesystem::status(absolute, error);
    if (boost::filesystem::exists(target) && !boost::filesystem::is_regular_file(target))
        throw PrecalcOpenFileException(absolute.string());
    return absolute;
}

} // namespace

// The writer opens the absolute path from `checkedTarget`, but a writer that fails to open is
// reported with the path as the caller gave it.
Saver::Saver(boost::filesystem::path const& path) : writer(checkedTarget(path), COMPRESSION_LEVEL)
{
    if (!writer)
        throw PrecalcOpenFileException(path.string());
    WN_LOG_DEBUG << "opening \"" << path << "\" precalc file";
}

bool Saver::save(double time, wn::math::FeatureInfoList const& features, bool forward)
{
    // A writer that is not open makes `save` return false rather than throw.
    if (!writer)
        return false;
    WN_LOG_DEBUG << "saving to precalc " << features.size() << ' ' << (forward ? "forward" : "backward")
                 << " features in frame " << time;
    const std::string name = makeFrameEntryName(time, forward);
    // Entries are always written in id order; an unsorted list is copied and sorted, so the
    // caller's list stays as it was.
    if (std::is_sorted(features.begin(), features.end(), cmpIds))
        return doSave(name, features);
    WN_LOG_DEBUG << "features are not sorted!";
    wn::math::FeatureInfoList sorted = features;
    std::sort(sorted.begin(), sorted.end(), cmpIds);
    return doSave(name, sorted);
}

bool Saver::doSave(std::string const& entryName, wn::math::FeatureInfoList const& sortedFeatures)
{
    // The data is one fixed-size record per feature: for 3 features it is `3 *
    // FEATURE_RECORD_SIZE` bytes, placed after a head of `FRAME_HEAD_SIZE` bytes.
    const std::uint64_t dataSize = wn::math::FEATURE_RECORD_SIZE * sortedFeatures.size();
    // The buffer is zero-filled, so any head bytes past the four fields written below stay zero.
    std::vector<std::uint8_t> entry(FRAME_HEAD_SIZE + dataSize, 0);
    // The head holds, little-endian, the magic at byte 0, the version at byte 8, the head size at
    // byte 16 and the data size at byte 24.
    writeLittleEndian(entry.data() + 0, PRECALC_MAGIC);
    writeLittleEndian(entry.data() + 8, PRECALC_VERSION);
    writeLittleEndian(entry.data() + 16, std::uint64_t(FRAME_HEAD_SIZE));
    writeLittleEndian(entry.data() + 24, dataSize);
    std::uint8_t* next = entry.data() + FRAME_HEAD_SIZE;
    // Records are packed back to back in sorted id order, right after the head.
    for (wn::math::FeatureInfo const& feature : sortedFeatures) {
        const wn::math::FeatureRecord record = wn::math::toRecord(feature);
        std::copy(record.begin(), record.end(), next);
        next += record.size();
    }
    // The whole frame goes out as a single entry named by time and direction; the result is the
    // writer's success flag.
    return writer.writeEntry(entryName, entry.data(), entry.size());
}

// The header is its own entry under `PRECALC_HEADER_NAME`, separate from the frame entries.
bool Saver::saveHeader(PrecalcInfo const& info)
{
    const auto bytes = headerBytes(info);
    return writer.writeEntry(PRECALC_HEADER_NAME, bytes.data(), bytes.size());
}

} // namespace wn::precalc::detail
