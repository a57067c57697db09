// Names of the panel's pictures.
#include "framework/cep/Icon.h"

#include <array>

namespace framework {
namespace {

// Entry i is the name of Icon value i; the static_assert ties the count to RefineAll being the
// last value.
constexpr std::array<std::string_view, 16> names = {
    "None",
    "JumpToKeyframeLeft2",
    "JumpToKeyframeRight2",
    "ToggleKeyframeCreate",
    "ToggleKeyframeRemove",
    "JumpToKeyframeLeft",
    "JumpToKeyframeRight",
    "SetKey",
    "DeleteKey",
    "TrackLeftFrame",
    "TrackLeft",
    "Stop",
    "TrackRight",
    "TrackRightFrame",
    "Refine",
    "RefineAll",
};
static_assert(names.size() == Icon::RefineAll + 1);

} // namespace

// All values in declaration order, starting with None.
std::vector<Icon> Icon::values()
{
    std::vector<Icon> all;
    all.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        all.emplace_back(static_cast<Value>(i));
    }
    return all;
}

// An exact, case-sensitive match; an unknown name gives nullopt.
std::optional<Icon> Icon::fromName(std::string_view name)
{
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) {
            return Icon(static_cast<Value>(i));
        }
    }
    return std::nullopt;
}

std::string_view Icon::name() const
{
    // value_ indexes the names table directly.
    return names[value_];
}

} // namespace framework
