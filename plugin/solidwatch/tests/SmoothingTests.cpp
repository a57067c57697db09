// The "Smoothing" sliders on the effect's real layout and provider: their declarations, and the edit
// that writes one coefficient into the saved tracker state and nothing else.
#include "StateFixture.h"

#include "params/EffectParameters.h"

#include <plugintest/DiskIds.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace solidwatchtest {
namespace {

using Ids = params::SolidWatchParams::Smoothing;
using plugintest::diskIdOf;
using corvane::wn::SolidWatchImpl;

// One "Smoothing" slider: its parameter id, its id text, its display name, and the tracker's
// getter and setter for its coefficient.
struct Coefficient {
    const params::ParamId* id;
    std::string text;
    std::string name;
    float (SolidWatchImpl::*get)();
    void (SolidWatchImpl::*set)(float);
};

// The rows are in layout order, which the declaration test depends on.
std::vector<Coefficient> coefficients()
{
    const Ids& ids = Ids::get();
    return {
        {&ids.depth, "Smoothing / Depth", "Z Translation", &SolidWatchImpl::smoothingDepth,
         &SolidWatchImpl::setSmoothingDepth},
        {&ids.xyTranslations, "Smoothing / XY Translations", "XY Translations",
         &SolidWatchImpl::smoothingXYTranslations, &SolidWatchImpl::setSmoothingXYTranslations},
        {&ids.rotations, "Smoothing / Rotations", "Rotations", &SolidWatchImpl::smoothingRotations,
         &SolidWatchImpl::setSmoothingRotations},
        {&ids.focalLength, "Smoothing / FocalLength", "Focal Length", &SolidWatchImpl::smoothingFocalLength,
         &SolidWatchImpl::setSmoothingFocalLength},
    };
}

class SmoothingControls : public StateFixture {
protected:
    // The saved tracker's four coefficients, in table order.
    std::vector<float> savedCoefficients()
    {
        std::vector<float> out;
        inCommand(*fx, [&](framework::effect::PFEffect& effect) {
            provider().useTracker(effect, [&](corvane::wn::Tracker& tracker) {
                // dynamic_cast to a reference throws std::bad_cast if the provider's tracker is
                // not a SolidWatchImpl.
                auto& solidWatch = dynamic_cast<SolidWatchImpl&>(tracker);
                for (const Coefficient& c : coefficients()) {
                    out.push_back((solidWatch.*c.get)());
                }
                return 0;
            });
        });
        return out;
    }
    // The state text of the saved tracker given `value` through the binding's setter directly.
    std::string expectedStateText(const Coefficient& c, float value)
    {
        std::string text;
        inCommand(*fx, [&](framework::effect::PFEffect& effect) {
            provider().useTracker(effect, [&](corvane::wn::Tracker& tracker) {
                auto& solidWatch = dynamic_cast<SolidWatchImpl&>(tracker);
                (solidWatch.*c.set)(value);
                text = solidWatch.serialize().text;
                return 0;
            });
        });
        return text;
    }
};

// The group start sits at `topic`, the four sliders at topic + 1 to topic + 4, and the group end
// at topic + 5.
TEST_F(SmoothingControls, TheCollapsedTopicHoldsFourSupervisedSlidersFromZeroToOne)
{
    const A_long topic = indexOf(Ids::get().root);
    const hostsim::ParamDefinition& start = type->params.at(static_cast<std::size_t>(topic));
    EXPECT_EQ(start.def.param_type, PF_Param_GROUP_START);
    EXPECT_EQ(start.name, "Smoothing");
    EXPECT_EQ(start.def.flags, PF_ParamFlag_START_COLLAPSED);
    const std::vector<Coefficient> table = coefficients();
    for (std::size_t i = 0; i < table.size(); ++i) {
        const Coefficient& c = table[i];
        SCOPED_TRACE(c.text);
        EXPECT_EQ(indexOf(*c.id), topic + 1 + static_cast<A_long>(i));
        EXPECT_EQ(c.id->id(), c.text);
        const hostsim::ParamDefinition& recorded = type->params.at(static_cast<std::size_t>(indexOf(*c.id)));
        EXPECT_EQ(recorded.def.param_type, PF_Param_FLOAT_SLIDER);
        // The disk id is derived from the id text, so renaming that text would change the id.
        EXPECT_EQ(recorded.def.uu.id, diskIdOf(c.text)) << "saved projects find the value by its id text";
        EXPECT_EQ(recorded.name, c.name);
        // Not animatable, the sliders' twirl, supervised; shown.
        EXPECT_EQ(recorded.def.flags, 0x62);
        EXPECT_EQ(recorded.def.ui_flags, 0);
        const PF_FloatSliderDef& slider = recorded.def.u.fs_d;
        EXPECT_EQ((std::vector<double>{slider.valid_min, slider.valid_max, slider.slider_min, slider.slider_max,
                                       slider.dephault}),
                  (std::vector<double>{0, 1, 0, 1, 0}));
        EXPECT_EQ(slider.precision, 2);
        EXPECT_EQ(slider.display_flags, 0);
        // Every slider starts at its default of 0.
        EXPECT_EQ(stream(*fx, *c.id).value.one_d, 0);
    }
    EXPECT_EQ(type->params.at(static_cast<std::size_t>(topic) + 5).def.param_type, PF_Param_GROUP_END);
}

TEST_F(SmoothingControls, EachSliderWritesOnlyItsCoefficientIntoTheState)
{
    // Two result keys are recorded so the test can show that a smoothing edit never touches the
    // track.
    const params::ParamId& resultX = params::ResultsParameters::get().positionX;
    key(*fx, resultX, 2, 12.5);
    key(*fx, resultX, 5, -3.0);
    const std::map<A_long, double> results = keys(*fx, resultX);
    const std::vector<Coefficient> table = coefficients();
    // Distinct values, with 1.0 at the top of the range, so a coefficient written to the wrong
    // place shows up.
    const double values[] = {0.37, 1.0, 0.05, 0.5};
    std::vector<float> expected(table.size(), 0.0f);
    for (std::size_t i = 0; i < table.size(); ++i) {
        const Coefficient& c = table[i];
        SCOPED_TRACE(c.text);
        // Computed before the change from the currently saved tracker, which already holds the
        // earlier sliders' values, so the expected text accumulates row by row.
        const std::string text = expectedStateText(c, static_cast<float>(values[i]));
        stream(*fx, *c.id).value.one_d = values[i];
        ASSERT_EQ(changeParam(*fx, *c.id, 0), PF_Err_NONE) << host.lastReturnMessage();
        ASSERT_EQ(host.lastReturnMessage(), "");
        EXPECT_EQ(stateText(), text);
        // `expected` grows by one coefficient per row and the rest stay 0, which shows each slider
        // wrote only its own coefficient.
        expected[i] = static_cast<float>(values[i]);
        EXPECT_EQ(savedCoefficients(), expected);
    }
    EXPECT_EQ(keys(*fx, resultX), results) << "the track is not touched";
}

// A first edit saves 0.25. A second edit to 0.75 then fails at AEGP_SetStreamValue.
TEST_F(SmoothingControls, AFailedStateWriteLeavesTheSliderAtTheNewValueAndTheStateAsItWas)
{
    const Coefficient focal = coefficients()[3];
    stream(*fx, *focal.id).value.one_d = 0.25;
    ASSERT_EQ(changeParam(*fx, *focal.id, 0), PF_Err_NONE) << host.lastReturnMessage();
    const std::string before = stateText();

    stream(*fx, *focal.id).value.one_d = 0.75;
    host.log().failOn("AEGP_SetStreamValue", A_Err_GENERIC);
    const PF_Err err = changeParam(*fx, *focal.id, 0);
    // The failure is accepted either as an error code or as a return message.
    EXPECT_TRUE(err != PF_Err_NONE || !host.lastReturnMessage().empty()) << "reported";
    EXPECT_EQ(stream(*fx, *focal.id).value.one_d, 0.75);
    EXPECT_EQ(stateText(), before);
    // The saved coefficient is still 0.25, even though the slider reads 0.75.
    EXPECT_EQ(savedCoefficients()[3], 0.25f);
}

} // namespace
} // namespace solidwatchtest
