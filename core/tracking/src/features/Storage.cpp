// Adding detected features and storing tracked ones. Records stay sorted by id, their eight lists
// aligned; a new record replaces an empty one by moving, otherwise the two are merged.
#include "tracking/features/Storage.h"

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <utility>

namespace tracking::features {
namespace {

using detail::FrameData;

// Throws std::invalid_argument naming the operation and the first size that differs from idCount;
// an empty list of sizes passes.
void checkLengths(char const* operation, std::size_t idCount, std::initializer_list<std::size_t> sizes)
{
    for (const std::size_t size : sizes)
        if (size != idCount)
            throw std::invalid_argument(std::string(operation) + ": a list of " + std::to_string(size) +
                                        " elements beside " + std::to_string(idCount) + " ids");
}

// Equal neighbours throw as well, so a duplicate id is rejected; the message names the later id of
// the first pair out of order.
void checkAscending(char const* operation, std::vector<std::int32_t> const& ids)
{
    for (std::size_t i = 1; i < ids.size(); ++i)
        if (ids[i - 1] >= ids[i])
            throw std::invalid_argument(std::string(operation) + ": ids not strictly ascending at " +
                                        std::to_string(ids[i]));
}

// Copies the i-th entry of all eight lists, so `to` keeps its lists the same length; each list of
// `from` must hold more than i entries.
void appendFeature(FrameData& to, FrameData const& from, std::size_t i)
{
    to.ids.push_back(from.ids[i]);
    to.points.push_back(from.points[i]);
    to.qualities.push_back(from.qualities[i]);
    to.flowErrors.push_back(from.flowErrors[i]);
    to.backtrackDistances.push_back(from.backtrackDistances[i]);
    to.enabled.push_back(from.enabled[i]);
    to.statuses.push_back(from.statuses[i]);
    to.globalIndices.push_back(from.globalIndices[i]);
}

// The features of both records in id order, each with all its fields. An id held by both throws
// std::invalid_argument; neither record is changed.
FrameData mergeWithIds(FrameData const& a, FrameData const& b, frame_t frame)
{
    // Built in a local record, so a throw below leaves both inputs as they were; reserving for the
    // full total means the pushes never reallocate.
    FrameData merged;
    const std::size_t total = a.size() + b.size();
    merged.ids.reserve(total);
    merged.points.reserve(total);
    merged.qualities.reserve(total);
    merged.flowErrors.reserve(total);
    merged.backtrackDistances.reserve(total);
    merged.enabled.reserve(total);
    merged.statuses.reserve(total);
    merged.globalIndices.reserve(total);
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() || j < b.size()) {
        // Takes from `a` when `b` is used up or `a` has the smaller id; both records must already
        // be ascending. Example: a {1,4}, b {2,4} gives 1, 2, then the two 4s throw.
        if (j == b.size() || (i < a.size() && a.ids[i] < b.ids[j]))
            appendFeature(merged, a, i++);
        else if (i == a.size() || b.ids[j] < a.ids[i])
            appendFeature(merged, b, j++);
        else
            throw std::invalid_argument("feature " + std::to_string(a.ids[i]) + " is held at frame " +
                                        std::to_string(frame) + " already");
    }
    return merged;
}

// What `record` becomes with the features of `added`: `added` itself when the record is empty,
// otherwise the merge of both. The record is not changed.
FrameData combined(FrameData const& record, FrameData added, frame_t frame)
{
    // An empty record cannot clash, so `added` is moved in without a merge; its order was checked
    // by the caller.
    return record.empty() ? std::move(added) : mergeWithIds(record, added, frame);
}

} // namespace

// Takes ownership of the data; a null pointer throws, so later calls can dereference storageData
// without checking.
Storage::Storage(std::unique_ptr<StorageDataI> data) : storageData(std::move(data))
{
    if (!storageData)
        throw std::invalid_argument("Storage: no storage data");
}

void Storage::addNew(std::uint64_t view, frame_t frame, std::vector<wn::geo::SurfacePoint> const& surfacePoints,
                     std::vector<std::uint64_t> const& faceIds, std::vector<std::int32_t> ids,
                     std::vector<glm::vec2> points, std::vector<float> qualities, std::vector<float> flowErrors,
                     std::vector<float> backtrackDistances)
{
    // With no ids nothing is checked or changed, even if the other lists are not empty.
    if (ids.empty())
        return;
    const std::size_t n = ids.size();
    // surfacePoints and faceIds are checked too, because one entry of each goes to the global
    // lists per id.
    checkLengths("addNew", n,
                 {surfacePoints.size(), faceIds.size(), points.size(), qualities.size(), flowErrors.size(),
                  backtrackDistances.size()});
    checkAscending("addNew", ids);

    FrameData& record = storageData->localAt(view, frame);
    detail::GlobalFeatureData& global = storageData->global();
    // New features get global indices base, base+1, ... in input order; with base 10 and three ids
    // they are 10, 11 and 12, matching the order in which the global entries are appended below.
    const std::uint64_t base = global.size();

    FrameData added;
    added.ids = std::move(ids);
    added.points = std::move(points);
    added.qualities = std::move(qualities);
    added.flowErrors = std::move(flowErrors);
    added.backtrackDistances = std::move(backtrackDistances);
    // Every new feature starts enabled and with status NEW.
    added.enabled.assign(n, true);
    added.statuses.assign(n, PointStatus::NEW);
    added.globalIndices.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        added.globalIndices[i] = base + i;

    // Merge first: a clash of ids must leave the tracks as they were.
    FrameData result = combined(record, std::move(added), frame);
    // The global lists grow only after the merge has succeeded, so an id clash adds no global
    // entries.
    global.surfacePoints.insert(global.surfacePoints.end(), surfacePoints.begin(), surfacePoints.end());
    global.faceIds.insert(global.faceIds.end(), faceIds.begin(), faceIds.end());
    // Each of the n new features records `frame` as its first frame.
    global.firstFrames.insert(global.firstFrames.end(), n, frame);
    // The move assignment leaves `result` empty and replaces the whole record.
    record = std::move(result);
}

void Storage::setTracked(std::uint64_t view, frame_t from, frame_t to, std::vector<std::int32_t> ids,
                         std::vector<glm::vec2> points, std::vector<float> qualities, std::vector<float> flowErrors,
                         std::vector<float> backtrackDistances)
{
    // With no ids nothing is checked or changed.
    if (ids.empty())
        return;
    const std::size_t n = ids.size();
    checkLengths("setTracked", n, {points.size(), qualities.size(), flowErrors.size(), backtrackDistances.size()});
    checkAscending("setTracked", ids);

    FrameData tracked;
    tracked.enabled.reserve(n);
    tracked.globalIndices.reserve(n);
    {
        // The reference is confined to this block so that nothing reads it after the target lookup
        // below.
        FrameData const& source = storageData->localAt(view, from);
        // Both id lists ascend, so a single forward cursor finds every id. Example: source {2,5,7}
        // and ids {5,7} stop the cursor at 1 and then 2; id 6 would stop it at 7 and throw before
        // anything is stored.
        std::size_t cursor = 0;
        for (const std::int32_t id : ids) {
            while (cursor < source.size() && source.ids[cursor] < id)
                ++cursor;
            if (cursor == source.size() || source.ids[cursor] != id)
                throw std::invalid_argument("setTracked: feature " + std::to_string(id) + " is not held at frame " +
                                            std::to_string(from));
            // The enabled flag and global index come from the source frame so the track keeps its
            // identity; positions and measures are the new ones.
            tracked.enabled.push_back(source.enabled[cursor]);
            tracked.globalIndices.push_back(source.globalIndices[cursor]);
        }
    }
    tracked.ids = std::move(ids);
    tracked.points = std::move(points);
    tracked.qualities = std::move(qualities);
    tracked.flowErrors = std::move(flowErrors);
    tracked.backtrackDistances = std::move(backtrackDistances);
    tracked.statuses.assign(n, PointStatus::TRACKED);

    // Only now: looking up the target may create it and drop the source's record.
    FrameData& target = storageData->localAt(view, to);
    // If the target already holds one of the ids, combined throws before the assignment and the
    // target keeps its features.
    target = combined(target, std::move(tracked), to);
}

OneViewStorage::OneViewStorage(std::shared_ptr<Storage> storage, std::uint64_t view)
    : shared(std::move(storage)), boundView(view)
{
    // A null storage throws here, so the forwarding methods below need no check.
    if (!shared)
        throw std::invalid_argument("OneViewStorage: no storage");
}

void OneViewStorage::addNew(frame_t frame, std::vector<wn::geo::SurfacePoint> const& surfacePoints,
                            std::vector<std::uint64_t> const& faceIds, std::vector<std::int32_t> ids,
                            std::vector<glm::vec2> points, std::vector<float> qualities, std::vector<float> flowErrors,
                            std::vector<float> backtrackDistances)
{
    // Forwards to the shared storage with the bound view; the vectors are moved on.
    shared->addNew(boundView, frame, surfacePoints, faceIds, std::move(ids), std::move(points), std::move(qualities),
                   std::move(flowErrors), std::move(backtrackDistances));
}

void OneViewStorage::setTracked(frame_t from, frame_t to, std::vector<std::int32_t> ids, std::vector<glm::vec2> points,
                                std::vector<float> qualities, std::vector<float> flowErrors,
                                std::vector<float> backtrackDistances)
{
    shared->setTracked(boundView, from, to, std::move(ids), std::move(points), std::move(qualities),
                       std::move(flowErrors), std::move(backtrackDistances));
}

SelectionBuilder OneViewStorage::mutAt(frame_t frame) const
{
    // Builds a selection over the shared storage data for the bound view at `frame`.
    return {shared->data(), boundView, frame};
}

} // namespace tracking::features
