// The failure texts of the core library that reach the user word for word.
#pragma once

#include <cstdint>
#include <string>

namespace ui_strings {

// A project names a face-model version this build does not have; `newest` is the default version.
std::string mienForgeCannotFindVersionSpecified(std::int32_t asked, std::int32_t newest);

// Too few features to go on tracking from frame `first` to frame `last`.
std::string trackingNotEnoughFeaturesCommon(std::int32_t first, std::int32_t last);

// The frame size stored in an analysis file is not the clip's.
std::string trackingPrecalcFormatDoesntMatch(std::uint64_t fileWidth, std::uint64_t fileHeight,
                                             std::uint64_t imageWidth, std::uint64_t imageHeight);

// An analysis file could not be loaded; `error` is appended unchanged.
std::string trackingPrecalcLoad(std::string const& error);

// An analysis file of another format version.
std::string precalcWrongVersionError(std::uint64_t found, std::uint64_t expected);

} // namespace ui_strings
