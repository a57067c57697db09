// The arguments that drive the parametric face model: global arguments of the model itself followed
// by the optional arguments of the patch model, kept as one list of doubles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "wn/utils/View.h"

namespace mw::model {

using GlobalArgs = std::vector<double>;
using PatchArgs = std::vector<double>;

struct ScramblerConstants;

// The layout of a stored argument text.
enum class FaceModelArgsVersion : int {
    OLD_MF_FORMAT = 0, // a count token, then the hex text of the raw values
    GLOBAL_ARGS_ONLY = 1, // the hex text of the raw values (face-model versions before 233)
    LATEST = 2, // the hex text of the global and patch counts, then the values
};

// True for face-model versions before 233, whose arguments are stored without a patch part.
bool isNotLatest(std::int32_t faceModelVersion);
// True for the oldest argument text only.
bool isOldMFFormat(FaceModelArgsVersion version);

class FaceModelArgs {
public:
    // No arguments at all.
    FaceModelArgs() = default;
    static FaceModelArgs empty() { return {}; }
    // `globalCount` and `patchCount` arguments, all 0.
    static FaceModelArgs zero(std::uint64_t globalCount, std::uint64_t patchCount);

    // The global arguments copied, then `patchCount` patch arguments of 0.
    FaceModelArgs(wn::utils::View<double const> global, std::uint64_t patchCount);
    // The global and the patch arguments copied.
    FaceModelArgs(wn::utils::View<double const> global, wn::utils::View<double const> patch);

    wn::utils::View<double> global();
    wn::utils::View<double const> global() const;
    wn::utils::View<double> patch();
    wn::utils::View<double const> patch() const;

    // The argument at a flat index, global arguments first; std::out_of_range past the last one.
    double& operator[](std::size_t i);
    double operator[](std::size_t i) const;

    std::uint64_t totalArgsCount() const { return globalCount + patchCount; }
    std::uint64_t globalArgsCount() const { return globalCount; }
    std::uint64_t patchArgsCount() const { return patchCount; }
    bool patchArgsExist() const { return patchCount != 0; }

    GlobalArgs::iterator globalBegin() { return values.begin(); }
    GlobalArgs::iterator globalEnd() { return values.begin() + static_cast<std::ptrdiff_t>(globalCount); }

    // All arguments, global then patch.
    std::vector<double> toVector() const { return values; }

    // The text form: both counts and every value, scrambled, as upper-case hex digits.
    std::string encodeToString() const;
    std::string encodeToString(ScramblerConstants const& scrambler) const;

    // Fills the already sized `target` from a text of `version`. False, with `target` unchanged, for a
    // text of odd length or under 2 characters and, in the latest layout, for counts other than the
    // target's. Older layouts copy as many values as the text holds and the target has room for. A
    // character that is not a hex digit throws boost::algorithm::non_hex_input.
    static bool fromEncodedString(std::string_view text, FaceModelArgsVersion version, FaceModelArgs& target);
    static bool fromEncodedString(std::string_view text, FaceModelArgsVersion version, FaceModelArgs& target,
                                  ScramblerConstants const& scrambler);

    // Writes the text form alone, with no separator.
    void serialize(std::ostream& out) const;
    void serialize(std::ostream& out, ScramblerConstants const& scrambler) const;

    // The text token of one stored argument (under the oldest layout a count token comes first and is
    // skipped); nothing when the stream fails or ends first.
    static std::optional<std::string> readEncodedToken(std::istream& in, FaceModelArgsVersion version);

    // Reads one stored argument (readEncodedToken, then fromEncodedString) into the already sized `target`;
    // false when the stream fails or ends, or the text is refused.
    static bool deserialize(std::istream& in, FaceModelArgsVersion version, FaceModelArgs& target);
    static bool deserialize(std::istream& in, FaceModelArgsVersion version, FaceModelArgs& target,
                            ScramblerConstants const& scrambler);

private:
    std::vector<double> values; // globalCount global arguments, then patchCount patch arguments
    std::uint64_t globalCount = 0;
    std::uint64_t patchCount = 0;
};

} // namespace mw::model
