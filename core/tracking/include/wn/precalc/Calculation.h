// Building the analysis file of a clip: corners detected and followed through the frame range
// forwards and then backwards, every frame's features saved per direction, and a header that marks
// the file complete.
#pragma once

#include <cstdint>

#include <boost/filesystem/path.hpp>

#include "wn/precalc/CalculationClient.h"

namespace wn::precalc {

// Builds the file for frames first..last of width x height pixels, asking the client for frames and
// reporting progress to it on this thread. Returns when the file is complete, or quietly when the
// client stopped the build or could not deliver a frame (the file then has the frames saved so far and
// no header). Throws std::invalid_argument for first > last before any file is touched,
// PrecalcOpenFileException when the file cannot be created, CalculationException when it cannot be
// written, and whatever the client or the image processing throws.
void calculateRgbInput(boost::filesystem::path const& path, std::uint64_t width, std::uint64_t height,
                       std::int32_t first, std::int32_t last, RgbCalculationClient& client, bool useGpu);

} // namespace wn::precalc
