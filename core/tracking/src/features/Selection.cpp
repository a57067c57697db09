// Walking a frame's record with a selection's criteria: one merge of two sorted id lists, the
// criteria tested inline at each common id.
#include "tracking/features/Selection.h"

#include <stdexcept>
#include <string>
#include <utility>

#include "wn/utils/SelectElements.h"

namespace tracking::features {
namespace {

// The eight lists of a record must be aligned before a walk reads them at one position.
void checkAligned(detail::FrameData const& record)
{
    const std::size_t n = record.ids.size();
    // A length mismatch throws instead of letting a walk read one list past the end of a shorter
    // one.
    if (record.points.size() != n || record.qualities.size() != n || record.flowErrors.size() != n ||
        record.backtrackDistances.size() != n || record.enabled.size() != n || record.statuses.size() != n ||
        record.globalIndices.size() != n)
        throw std::logic_error("feature record with lists of different lengths");
}

// When range.from equals range.to, a track born there is FROM, because that test comes first.
FrameType frameTypeOf(frame_t firstFrame, tracking::detail::FrameRange range)
{
    if (firstFrame == range.from)
        return FrameType::FROM;
    if (firstFrame == range.to)
        return FrameType::TO;
    return FrameType::MID;
}

void checkMask(std::vector<bool> const& mask, std::size_t count)
{
    if (mask.size() != count)
        throw std::invalid_argument("selection mask of " + std::to_string(mask.size()) + " bits for " +
                                    std::to_string(count) + " selected features");
}

} // namespace

Selection::Selection(StorageDataI& storageData, std::uint64_t view, frame_t frame,
                     std::optional<std::vector<std::int32_t>> ids, std::optional<bool> enabled,
                     std::optional<PointStatus> status, std::optional<FrameType> frameType, bool invertFrameType)
    : data(&storageData), viewIndex(view), frameNumber(frame), ids(std::move(ids)), enabled(enabled), status(status),
      frameType(frameType), invertFrameType(invertFrameType)
{
    // The ids must be strictly ascending because walk merges them against the record's ids; a
    // duplicate such as {3, 3} also throws.
    if (this->ids)
        for (std::size_t i = 1; i < this->ids->size(); ++i)
            if ((*this->ids)[i - 1] >= (*this->ids)[i])
                throw std::invalid_argument("selection ids not strictly ascending at " +
                                            std::to_string((*this->ids)[i]));
}

template <class Visit>
void Selection::walk(detail::FrameData const& record, Visit&& visit) const
{
    checkAligned(record);
    StorageDataI const& storage = *data;
    const tracking::detail::FrameRange range = storage.frameRange();
    detail::GlobalFeatureData const& global = storage.global();

    // With invertFrameType the test is reversed: a feature is kept only when its type differs from
    // frameType. The type is checked before enabled and status.
    auto selected = [&](std::size_t p) {
        if (frameType) {
            const std::uint64_t track = record.globalIndices[p];
            // A track index beyond the global lists throws rather than reading past them.
            if (track >= global.firstFrames.size())
                throw std::out_of_range("feature " + std::to_string(record.ids[p]) + " refers to track " +
                                        std::to_string(track) + " of " + std::to_string(global.firstFrames.size()));
            const bool matches = frameTypeOf(global.firstFrames[track], range) == *frameType;
            if (matches == invertFrameType)
                return false;
        }
        if (enabled && record.enabled[p] != *enabled)
            return false;
        if (status && record.statuses[p] != *status)
            return false;
        return true;
    };

    // Without an id list every position is tested.
    if (!ids) {
        for (std::size_t p = 0; p < record.size(); ++p)
            if (selected(p))
                visit(p);
        return;
    }
    std::vector<std::int32_t> const& candidates = *ids;
    std::size_t p = 0;
    std::size_t c = 0;
    // The merge relies on record ids also ascending. For example, record {2, 5, 9} and candidates
    // {5, 6, 9} visit positions 1 and 2; candidate 6 is skipped silently.
    while (p < record.size() && c < candidates.size()) {
        if (record.ids[p] < candidates[c]) {
            ++p;
        } else if (candidates[c] < record.ids[p]) {
            ++c;
        } else {
            if (selected(p))
                visit(p);
            ++p;
            ++c;
        }
    }
}

std::size_t Selection::count() const
{
    return countIn(std::as_const(*data).localAt(viewIndex, frameNumber));
}

std::size_t Selection::countIn(detail::FrameData const& record) const
{
    std::size_t n = 0;
    walk(record, [&](std::size_t) { ++n; });
    return n;
}

template <class T>
std::vector<T> Selection::selectFrom(std::vector<T> const& values) const
{
    detail::FrameData const& record = std::as_const(*data).localAt(viewIndex, frameNumber);
    // The values must be aligned with the record, one per feature, not one per selected feature.
    if (values.size() != record.size())
        throw std::invalid_argument("selectFrom: " + std::to_string(values.size()) + " values for a record of " +
                                    std::to_string(record.size()) + " features");
    std::vector<T> out;
    // countIn walks the record once just to size the reservation, so each call costs two walks.
    out.reserve(countIn(record));
    walk(record, [&](std::size_t p) { out.push_back(values[p]); });
    return out;
}

// selectFrom is defined only in this file, so only these element types are available to other
// files.
template std::vector<std::int32_t> Selection::selectFrom(std::vector<std::int32_t> const&) const;
template std::vector<std::uint64_t> Selection::selectFrom(std::vector<std::uint64_t> const&) const;
template std::vector<float> Selection::selectFrom(std::vector<float> const&) const;
template std::vector<glm::vec2> Selection::selectFrom(std::vector<glm::vec2> const&) const;
template std::vector<PointStatus> Selection::selectFrom(std::vector<PointStatus> const&) const;

std::vector<glm::vec2> Selection::points2d() const
{
    return selectFrom(std::as_const(*data).localAt(viewIndex, frameNumber).points);
}

// Per-track lists are read through the selected features' globalIndices, not through the record's
// own lists.
template <class T>
std::vector<T> Selection::perTrack(std::vector<T> const& trackValues) const
{
    std::vector<T> out;
    wn::utils::selectElements(trackValues,
                              selectFrom(std::as_const(*data).localAt(viewIndex, frameNumber).globalIndices), out);
    return out;
}

std::vector<wn::geo::SurfacePoint> Selection::points3d() const
{
    return perTrack(std::as_const(*data).global().surfacePoints);
}

std::vector<std::uint64_t> Selection::faceIds() const
{
    return perTrack(std::as_const(*data).global().faceIds);
}

std::vector<frame_t> Selection::firstFrames() const
{
    return perTrack(std::as_const(*data).global().firstFrames);
}

// The mask holds one bit per selected feature in record order, and k advances only on visited
// positions. Each position is tested before its visit writes it, so disabling features partway
// through does not shift the mask.
void SelectionMutable::setEnabled(std::vector<bool> const& mask) const
{
    detail::FrameData& record = storageData().localAt(view(), frame());
    checkMask(mask, countIn(record));
    std::size_t k = 0;
    walk(record, [&](std::size_t p) { record.enabled[p] = mask[k++]; });
}

// A true bit marks the feature INLIER and a false bit OUTLIER, with the same alignment rule as
// setEnabled.
void SelectionMutable::setInliers(std::vector<bool> const& mask) const
{
    detail::FrameData& record = storageData().localAt(view(), frame());
    checkMask(mask, countIn(record));
    std::size_t k = 0;
    walk(record, [&](std::size_t p) { record.statuses[p] = mask[k++] ? PointStatus::INLIER : PointStatus::OUTLIER; });
}

Selection SelectionBuilder::withIds(std::vector<std::int32_t> ids) const
{
    // The given ids must already be strictly ascending, or the Selection constructor throws.
    return Selection(storageData, view, frame, std::move(ids));
}

} // namespace tracking::features
