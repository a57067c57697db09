// The reader of an analysis file: its header and the features of a frame in either direction. A
// missing or damaged file is reported by the calls, not by the constructor, and a failed call leaves
// the reader usable for other calls. Safe for several threads, and calls run at once: only finding
// an entry takes turns, each call inflates into its own memory, so trackers that share one reader
// read ahead on pool threads while others read it.
#pragma once

#include <memory>

#include <boost/filesystem/path.hpp>

#include "wn/math/FeatureInfo.h"
#include "wn/precalc/PrecalcInfo.h"

namespace wn::precalc {

class LoaderImpl;

class Loader {
public:
    explicit Loader(boost::filesystem::path const& path);
    ~Loader();
    Loader(Loader const&) = delete;
    Loader& operator=(Loader const&) = delete;

    // The header; PrecalcOpenFileException for a file that is not a readable archive,
    // PrecalcLoadingException for a missing or damaged header (a build that did not complete) or
    // another version.
    PrecalcInfo loadInfo() const;

    // The features of the frame's entry for the direction, sorted by id. MissingDataException when the
    // file has no such entry; the exceptions of `loadInfo` otherwise.
    wn::math::FeatureInfoList load(double time, bool forward) const;
    // The same into a list whose memory is reused; on failure the list is left as it was.
    void load(double time, bool forward, wn::math::FeatureInfoList& into) const;

private:
    std::unique_ptr<LoaderImpl> impl;
};

} // namespace wn::precalc
