// The closed list of pictures a panel element can show. The panel knows each by its name.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace framework {

class Icon {
public:
    static constexpr const char* serialName = "io.corvane.framework.Icon";

    // In ordinal order; the panel's names are these identifiers, letter case included.
    enum Value : std::uint8_t {
        None,
        JumpToKeyframeLeft2,
        JumpToKeyframeRight2,
        ToggleKeyframeCreate,
        ToggleKeyframeRemove,
        JumpToKeyframeLeft,
        JumpToKeyframeRight,
        SetKey,
        DeleteKey,
        TrackLeftFrame,
        TrackLeft,
        Stop,
        TrackRight,
        TrackRightFrame,
        Refine,
        RefineAll,
    };

    constexpr Icon(Value value = None) : value_(value) {}
    constexpr operator Value() const { return value_; }

    // A new list of all 16 icons in ordinal order.
    static std::vector<Icon> values();
    // The icon of exactly this name, or none.
    static std::optional<Icon> fromName(std::string_view name);

    constexpr int ordinal() const { return value_; }
    std::string_view name() const;

private:
    Value value_;
};

} // namespace framework
