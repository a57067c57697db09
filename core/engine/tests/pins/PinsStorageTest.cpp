// Per-frame pin lists.
#include "wn/detail/PinsStorage.h"

#include <gtest/gtest.h>

namespace {

using wn::Pin;
using wn::detail::PinsStorage;

wn::geo::SurfacePoint pointOn(unsigned index)
{
    // Uses three distinct point ids, so surfacePoint comparisons can tell pins apart.
    return {glm::vec3(1.0f, 0.0f, 0.0f), glm::uvec3(index, index + 1, index + 2)};
}

TEST(PinsStorage, AnEmptiedFrameKeepsItsEntryUntilItsPinsAreRemoved)
{
    PinsStorage storage;
    EXPECT_EQ(storage.pinsCount(4), 0u) << "a frame never used";

    storage.addPin(4, Pin({1, 2}, pointOn(0)));
    // Removing a frame's last pin leaves an empty entry; only removePins erases the frame.
    storage.removePin(4, 0);
    EXPECT_EQ(storage.pinsCount(4), 0u);
    EXPECT_EQ(storage.pins.count(4), 1u) << "the emptied entry stays";

    storage.removePins(4);
    EXPECT_EQ(storage.pins.count(4), 0u);
}

TEST(PinsStorage, RemovingAPinMovesTheLaterOnesDownAndLeavesOtherFramesAlone)
{
    PinsStorage storage;
    for (unsigned i = 0; i < 3; ++i) {
        storage.addPin(1, Pin({float(i), 0}, pointOn(i)));
    }
    storage.addPin(2, Pin({9, 9}, pointOn(7)));

    // Pin 2 moves down to index 1, and frame 2 is left as it was.
    storage.removePin(1, 1);
    ASSERT_EQ(storage.pinsCount(1), 2u);
    EXPECT_EQ(storage.pin(1, 0).surfacePoint(), pointOn(0));
    EXPECT_EQ(storage.pin(1, 1).surfacePoint(), pointOn(2));
    EXPECT_EQ(storage.pin(2, 0), Pin({9, 9}, pointOn(7)));
}

TEST(PinsStorage, MovingADisabledPinEnablesItAtTheNewPosition)
{
    PinsStorage storage;
    storage.addPin(3, Pin({1, 1}, pointOn(0), true));
    storage.pinEnable(3, 0, false);
    EXPECT_FALSE(storage.pin(3, 0).enabled());

    // Moving the pin sets its position and enables it again.
    storage.movePin(3, 0, {5, 6});
    EXPECT_EQ(storage.pin(3, 0), Pin({5, 6}, pointOn(0), true));
}

} // namespace
