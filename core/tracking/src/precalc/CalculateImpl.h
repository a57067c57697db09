// One build of an analysis file, shared by the blocking call and the resumable job.
#pragma once

#include <cstdint>

#include <boost/filesystem/path.hpp>

#include "wn/math/ImagePreprocessing.h"
#include "wn/precalc/CalculationClient.h"

namespace wn::precalc::detail {

// std::invalid_argument when first > last.
void checkFrameRange(std::int32_t first, std::int32_t last);

// Mode GRAYSCALE loads frames with loadGrayscaleImageAt, every other mode with loadImageAt.
void calculateImpl(boost::filesystem::path const& path, std::uint64_t width, std::uint64_t height, std::int32_t first,
                   std::int32_t last, CalculationClient& client, bool useGpu, wn::math::ImageInputMode mode);

} // namespace wn::precalc::detail
