// The library's entry points for loading a model file and exporting geometry as FBX or OBJ.
#pragma once

#include "wn/geo/Geo.h"

#include <boost/filesystem/path.hpp>
#include <glm/mat4x4.hpp>

#include <cstdint>
#include <vector>

namespace wn::utils {

// The model file's posed geometry; throws wn::exceptions::AbsentGeoException when it cannot be read.
wn::geo::Geo loadGeo(const boost::filesystem::path& path);

// Without frame numbers the file has no animation; otherwise key i is (frames[i], matrices[i]) at
// 24 frames per second. False when fewer matrices than frame numbers are given or writing fails.
bool writeGeoAsFbx(const wn::geo::Geo& geo, const std::vector<std::int32_t>& frames,
                   const std::vector<glm::mat4>& matrices, const boost::filesystem::path& path);

bool writeGeoAsObj(const wn::geo::Geo& geo, const boost::filesystem::path& path);

} // namespace wn::utils
