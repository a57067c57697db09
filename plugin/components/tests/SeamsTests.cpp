// What other features build on: the position slider and the export streams the results clear.
#include "components/PositionSlider.h"
#include "components/exports/Exports.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(PositionSlider, DragsWithinAHundredThousandAndAcceptsAnyFiniteValue)
{
    framework::EcwRoot container;
    bool ranAfterTheRange = false;
    // The preset ranges are set before the caller's setup runs, so the setup sees sliderMax
    // already at 100000 and can change any of it.
    framework::EcwSlider& slider =
        components::positionSlider(container, params::ParamId("X"), [&](framework::EcwSlider& s) {
            ranAfterTheRange = s.setupProps.sliderMax == 100000.0;
            s.setupProps.name = "X";
        });
    ASSERT_EQ(container.children.size(), 1u);
    EXPECT_EQ(container.children[0].get(), &slider);
    EXPECT_TRUE(ranAfterTheRange) << "the caller's setup runs on the fixed ranges";
    EXPECT_EQ(slider.setupProps.name, "X");
    EXPECT_EQ(slider.setupProps.sliderMin, -100000.0);
    EXPECT_EQ(slider.setupProps.sliderMax, 100000.0);
    // The valid range spans the largest finite doubles, so any finite value is accepted.
    EXPECT_EQ(slider.setupProps.validMin, -1.7976931348623157e308);
    EXPECT_EQ(slider.setupProps.validMax, 1.7976931348623157e308);
    EXPECT_EQ(slider.setupProps.defaultValue, 0.0) << "unset: the middle of the slider range";

    const framework::EcwSlider& narrowed =
        components::positionSlider(container, params::ParamId("Y"), [](framework::EcwSlider& s) {
            s.setupProps.sliderMin = -10.0;
            s.setupProps.defaultValue = 5.0;
        });
    EXPECT_EQ(narrowed.setupProps.sliderMin, -10.0) << "the caller overrides the preset";
    EXPECT_EQ(narrowed.setupProps.sliderMax, 100000.0);
    EXPECT_EQ(narrowed.setupProps.defaultValue, 5.0);
}

TEST(ExportStreams, TheTrackClearsItsHiddenPositions)
{
    std::vector<std::string> texts;
    // The track's streams to remove are exactly its two hidden 2-D positions, X before Y.
    for (const params::ParamId& id : components::exports::ExportTrack::streamsToRemove()) {
        texts.push_back(id.toString());
    }
    EXPECT_EQ(texts,
              (std::vector<std::string>{"ParamId(id=Export / Track / Hidden 2D / Position X)",
                                        "ParamId(id=Export / Track / Hidden 2D / Position Y)"}));
}

} // namespace
