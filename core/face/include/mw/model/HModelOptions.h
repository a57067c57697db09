// How the face solver treats each global argument of a face model: its activation function, its
// rigidity group, the regularisation terms over one argument or a pair, and the divisor of the
// rigidity-based weights. Read from an option file beside the model's mods file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace mw::model {

inline constexpr char const* HMODEL_OPTIONS_HEADER = "MFE4";
// The older layout, without rigidity groups.
inline constexpr char const* HMODEL_OPTIONS_HEADER_LEGACY = "MFE3";

// One regularisation term over one argument (both indices equal) or a symmetric pair of arguments.
struct RegularizationDescription {
    std::uint64_t firstArgument = 0;
    std::uint64_t secondArgument = 0;
    // The value the term pulls towards: 0.0 from the file; the tracking calculator's keyframe pull sets
    // it on single-argument terms.
    double target = 0.0;
    // 0 none, 1 normal, 2 squared, 3 logarithmic.
    std::uint64_t function = 0;
    double weight = 0.0;

    bool operator==(RegularizationDescription const&) const = default;
};

struct HModelOptions {
    // `argumentsCount` identity activations in group 0, no regularisations, divisor 60.
    explicit HModelOptions(std::uint64_t argumentsCount = 0);

    std::vector<RegularizationDescription> regularizations;
    // Per argument: 0 identity, 1 ELU.
    std::vector<std::uint64_t> activationFunctions;
    // Per argument: 0 main rigidity, 1 blinking rigidity, 2 neck-movement rigidity.
    std::vector<std::uint64_t> argumentGroups;
    double regularizationDivisor = 60.0;

    bool operator==(HModelOptions const&) const = default;
};

// Throws wn::exceptions::ModelLoadingException: "failed to read model options file" when the file
// cannot be opened, "invalid HModel argument group index value" for a group above 2, and "invalid model
// options file" for any other fault (unknown header, a token missing or not a number, an activation or
// function code the solver does not know, an argument index not below the argument count).
HModelOptions readHModelOptions(std::filesystem::path const& path);

} // namespace mw::model
