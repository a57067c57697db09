// A geometry manager over the base class that records the calls of its subclass operations, and an
// arbitrary-data handler of optional paths for the "Geo Path" parameter of the test effect.
#pragma once

#include "components/CustomGeoManager.h"
#include "components/inputs/PathGeoInput.h"

#include "ae/arbitrary/Arbitrary.h"

#include <sstream>
#include <string>
#include <vector>

namespace components_test {

class RecordingGeoManager final : public components::CustomGeoManager {
public:
    // The base is given the extensions obj, fbx and dae; nothing else in this class reads them.
    RecordingGeoManager() : CustomGeoManager({"obj", "fbx", "dae"}) {}

    // Appended in call order and never cleared here, so a test compares the whole sequence or
    // clears it itself between steps.
    std::vector<std::string> calls;

    std::shared_ptr<corvane::wn::GeoInput> getGeoInput(framework::effect::Effect& effect) override
    {
        calls.push_back("getGeoInput");
        // The call is recorded before the base's getPath runs, so it stays listed even if reading
        // the path throws.
        return std::make_shared<components::inputs::PathGeoInput>(getPath(effect));
    }
    void onScaleChange(framework::effect::PFEffect&) override { calls.push_back("onScaleChange"); }
    void onSelectGeoClickTrackerChange(framework::effect::PFEffect&, utils::Scale scale, utils::Frame frame) override
    {
        std::ostringstream call;
        // The scale value goes through the stream's default formatting, so a scale of 2 at frame 7
        // records "onSelectGeoClickTrackerChange(2, 7)".
        call << "onSelectGeoClickTrackerChange(" << scale.value << ", " << frame.frame << ")";
        calls.push_back(call.str());
    }
    utils::Scale scale(framework::effect::Effect&) override
    {
        calls.push_back("scale");
        // Answers the identity scale whatever the effect holds.
        return utils::Scale::IDENTITY;
    }
};

// Values are a path's text, or "null" for none.
class OptionalPathHandler final : public ae::arbitrary::IArbitraryParamHandler<std::optional<path::Path>> {
public:
    using Value = std::optional<path::Path>;

    Value clone(const Value& value) override { return value; }
    ae::arbitrary::Order compare(const Value& a, const Value& b) override
    {
        // Only equality is reported: unequal paths are NotEqual, never ordered.
        return a == b ? ae::arbitrary::Order::Equal : ae::arbitrary::Order::NotEqual;
    }
    // Only the exact text "null" reads as no path, which is what serialize writes for an empty
    // value, so an empty value round-trips.
    Value deserialize(std::string_view text) override { return text == "null" ? Value() : Value(path::toPath(text)); }
    void dispose(const Value&) override {}
    std::uint32_t flatSize(const Value& value) override
    {
        // The serialized text's length plus one: an empty value gives "null", so 5.
        return static_cast<std::uint32_t>(serialize(value).size() + 1);
    }
    // Holds the first keyframe's value over the whole span; the second value and the ratio are
    // ignored.
    Value interpolate(const Value& a, const Value&, double) override { return a; }
    Value newValue() override { return std::nullopt; }
    std::string serialize(const Value& value) override { return value ? value->text() : "null"; }
};

} // namespace components_test
