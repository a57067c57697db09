// One track or refine call of a product tracker: its frames, its provider and the driver over them,
// made for the call and released in reverse order when it returns or throws. The product trackers'
// jobs are built from these calls.
#pragma once

#include <memory>
#include <optional>
#include <utility>

#include <boost/filesystem/path.hpp>

#include "wn/Computation.h"
#include "wn/ImageInputI.h"
#include "wn/ProgressCallback.h"
#include "wn/detail/Computation.h"
#include "wn/detail/ImageProviderWrapper.h"
#include "wn/detail/tracker/Tracker.h"

namespace wn::detail::tracker {

// Runs `operation` on a driver over a `Provider`(subject, analysis file, frames of `images`).
template <class Provider, class Subject, class Operation>
bool runOnDriver(Subject& subject, ImageInputI const& images,
                 std::optional<boost::filesystem::path> const& analysisFile, Operation&& operation)
{
    auto frames = std::make_shared<ImageProviderWrapper>(images);
    Provider provider(subject, analysisFile, std::move(frames));
    Tracker driver(provider);
    return std::forward<Operation>(operation)(driver);
}

// Jobs over a subject's track, refine and refineAll calls. Each job copies the call's arguments (the
// analysis file too) and refers to the subject, which must outlive it; nothing runs before its first
// resume.
template <class Subject>
std::shared_ptr<wn::TrackerComputation> trackJob(Subject& subject, int frame, bool forward,
                                                 std::optional<boost::filesystem::path> analysisFile)
{
    return std::make_shared<detail::TrackerComputation>(
        [&subject, frame, forward, path = std::move(analysisFile)](TrackerProgressCallback const& callback) {
            return subject.track(frame, forward, path, callback);
        });
}

template <class Subject>
std::shared_ptr<wn::RefineComputation> refineJob(Subject& subject, int frame,
                                                 std::optional<boost::filesystem::path> analysisFile)
{
    return std::make_shared<detail::RefineComputation>(
        [&subject, frame, path = std::move(analysisFile)](RefineProgressCallback const& callback) {
            return subject.refine(frame, path, callback);
        });
}

template <class Subject>
std::shared_ptr<wn::RefineComputation> refineAllJob(Subject& subject,
                                                    std::optional<boost::filesystem::path> analysisFile)
{
    return std::make_shared<detail::RefineComputation>(
        [&subject, path = std::move(analysisFile)](RefineProgressCallback const& callback) {
            return subject.refineAll(path, callback);
        });
}

} // namespace wn::detail::tracker
