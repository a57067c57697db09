// The writer of an analysis file: one entry per frame and direction, then the "HEADER" entry that
// marks the file complete. The archive is complete once `finish` succeeded or the saver is gone.
#pragma once

#include <string>

#include <boost/filesystem/path.hpp>

#include "wn/math/FeatureInfo.h"
#include "wn/precalc/PrecalcInfo.h"
#include "zip_utils/ZipWriter.h"

namespace wn::precalc::detail {

class Saver {
public:
    // Creates the file, replacing one that exists. PrecalcOpenFileException, before anything is
    // created, when the parent folder does not exist or the target is not a regular file (with the
    // absolute path), and when the file cannot be created (with the path as given).
    explicit Saver(boost::filesystem::path const& path);

    // Writes the frame's features, sorted by id; the caller's list is left as it is. False when the
    // file is not open or the entry could not be written.
    bool save(double time, wn::math::FeatureInfoList const& features, bool forward);
    // Writes an entry of features already sorted by id.
    bool doSave(std::string const& entryName, wn::math::FeatureInfoList const& sortedFeatures);
    bool saveHeader(PrecalcInfo const& info);

    bool isOpen() const { return static_cast<bool>(writer); }
    // Completes the archive; false when it could not be written to the end (a full disk).
    bool finish() { return writer.finish(); }

private:
    zip_utils::ZipWriter writer;
};

} // namespace wn::precalc::detail
