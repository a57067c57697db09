// Clip-wide pins with per-frame data.
#include "wn/detail/AnimatedPinsStorage.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using wn::Pin;
using wn::detail::AnimatedPinsStorage;

// The weights put the whole point on vertex index, so fakeProjection sees index in pointIds.x.
wn::geo::SurfacePoint pointOn(unsigned index)
{
    return {glm::vec3(1.0f, 0.0f, 0.0f), glm::uvec3(index, index, index)};
}

// A stand-in projection that tells surface points apart: point i projects to (100 + i, 200 + i).
glm::vec2 fakeProjection(wn::geo::SurfacePoint const& sp)
{
    // Only pointIds.x is read, so pointOn(7) projects to (107, 207).
    return glm::vec2(100.0f + float(sp.pointIds.x), 200.0f + float(sp.pointIds.x));
}

// The keyed-pins invariant, computed independently of the storage: frame f lists pin i exactly when
// pin i has data on f, and no frame lists nothing.
::testing::AssertionResult keyedPinsMatchFrames(AnimatedPinsStorage const& storage)
{
    // First direction: every index listed for a frame must be in range and must have data on that
    // frame.
    for (auto const& [frame, indices] : storage.keyedPins) {
        if (indices.empty()) {
            return ::testing::AssertionFailure() << "empty set on frame " << frame;
        }
        for (std::uint64_t i : indices) {
            if (i >= storage.pins.size() || storage.pins[i].frames.count(frame) == 0) {
                return ::testing::AssertionFailure() << "frame " << frame << " lists pin " << i << " without data";
            }
        }
    }
    // Second direction: every frame on which a pin has data must list that pin.
    for (std::size_t i = 0; i < storage.pins.size(); ++i) {
        for (auto const& entry : storage.pins[i].frames) {
            const auto keyed = storage.keyedPins.find(entry.first);
            if (keyed == storage.keyedPins.end() || keyed->second.count(i) == 0) {
                return ::testing::AssertionFailure() << "pin " << i << " has data on " << entry.first << " unlisted";
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// Three pins added on frame 5, each at its own position.
AnimatedPinsStorage threePinsOnFrame5()
{
    // Builds pins 0 to 2 at (0,0), (1,1) and (2,2), all keyed on frame 5 only.
    AnimatedPinsStorage storage;
    for (unsigned i = 0; i < 3; ++i) {
        storage.addPin(5, Pin({float(i), float(i)}, pointOn(i)));
    }
    return storage;
}

TEST(AnimatedPinsStorage, APinHasItsOwnPositionOnlyWhereItWasPlaced)
{
    AnimatedPinsStorage storage;
    storage.addPin(10, Pin({3, 4}, pointOn(7), true));

    // On its own frame the pin keeps its placed position, while on frame 11, which has no data, it
    // sits at its projection and keeps its enabled flag.
    EXPECT_EQ(storage.pin(10, 0, fakeProjection), Pin({3, 4}, pointOn(7), true));
    EXPECT_EQ(storage.pin(11, 0, fakeProjection), Pin({107, 207}, pointOn(7), true)) << "follows its surface point";
    EXPECT_EQ(storage.keyedPins, (std::map<int, std::set<std::uint64_t>>{{10, {0}}}));
}

TEST(AnimatedPinsStorage, ADisabledPinWithoutOwnPositionSitsAtItsProjection)
{
    AnimatedPinsStorage storage;
    // The pin is added on frame 1 only, so disabling it on frame 6 creates data on frame 6 that
    // has a flag but no position of its own.
    storage.addPin(1, Pin({3, 4}, pointOn(2)));
    storage.pinEnable(6, 0, false);
    EXPECT_EQ(storage.pin(6, 0, fakeProjection), Pin({102, 202}, pointOn(2), false));
    // pinEnable on a new frame also has to add that frame to keyedPins.
    EXPECT_TRUE(keyedPinsMatchFrames(storage));
}

TEST(AnimatedPinsStorage, MovingADisabledPinEnablesItAtTheNewPosition)
{
    AnimatedPinsStorage storage;
    // The disabled pin is moved on the same frame it was added on.
    storage.addPin(1, Pin({3, 4}, pointOn(2), false));
    storage.movePin(1, 0, {8, 9});
    EXPECT_EQ(storage.pin(1, 0, fakeProjection), Pin({8, 9}, pointOn(2), true));
}

TEST(AnimatedPinsStorage, TogglingEnablesAllOnlyWhenAllAreDisabled)
{
    struct Case {
        std::vector<bool> before; // enabled flags on frame 5; pin 2 has no data there when shorter
        bool expectedAfter;
    };
    // The toggle enables every pin only when every pin on frame 5 is disabled; any enabled pin
    // makes it disable them all instead.
    const Case cases[] = {
        {{false, false, false}, true},
        {{true, false, false}, false},
        {{true, true, true}, false},
        {{false, false}, false}, // the pin without data counts as enabled
    };
    for (Case const& c : cases) {
        AnimatedPinsStorage storage;
        for (unsigned i = 0; i < 3; ++i) {
            // The pins are added on frame 1, so frame 5 starts without data until pinEnable writes
            // it.
            storage.addPin(1, Pin({0, 0}, pointOn(i)));
        }
        for (std::size_t i = 0; i < c.before.size(); ++i) {
            storage.pinEnable(5, i, c.before[i]);
        }
        storage.togglePins(5);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(storage.pin(5, i, fakeProjection).enabled(), c.expectedAfter) << "case " << &c - cases;
        }
        // Toggling writes data for each pin it concerns, so all three end up keyed on frame 5.
        EXPECT_EQ(storage.keyedPins.at(5), (std::set<std::uint64_t>{0, 1, 2})) << "every pin concerned gets data";
    }
}

TEST(AnimatedPinsStorage, TogglingAListTouchesOnlyTheListedPins)
{
    AnimatedPinsStorage storage = threePinsOnFrame5();
    // Pins 0 and 2 were enabled, so both become disabled; the order of the list does not matter,
    // and pin 1 gets no data on frame 8.
    storage.togglePins(8, {2, 0});
    EXPECT_FALSE(storage.pin(8, 0, fakeProjection).enabled());
    EXPECT_TRUE(storage.pin(8, 1, fakeProjection).enabled());
    EXPECT_FALSE(storage.pin(8, 2, fakeProjection).enabled());
    EXPECT_EQ(storage.keyedPins.at(8), (std::set<std::uint64_t>{0, 2}));

    AnimatedPinsStorage empty;
    // With no pins, neither toggle form may leave an empty set behind, because the invariant
    // forbids one.
    empty.togglePins(8);
    empty.togglePins(8, {});
    EXPECT_TRUE(empty.keyedPins.empty());
}

TEST(AnimatedPinsStorage, RemovingAPinRenumbersTheKeyedPins)
{
    AnimatedPinsStorage storage = threePinsOnFrame5();
    storage.addPin(9, Pin({7, 7}, pointOn(5))); // pin 3, the only pin keyed on frame 9
    // Indices above the removed pin move down in every frame's set: frame 5 goes from {0,1,2} to
    // {0,1} and frame 9 from {3} to {2}.
    storage.removePin(1);

    EXPECT_EQ(storage.keyedPins.at(5), (std::set<std::uint64_t>{0, 1}));
    EXPECT_EQ(storage.keyedPins.at(9), (std::set<std::uint64_t>{2}));
    EXPECT_EQ(storage.pin(5, 1, fakeProjection), Pin({2, 2}, pointOn(2))) << "the former pin 2";

    // This removes the former pin 3, which empties the set of frame 9, so the frame itself is
    // erased.
    storage.removePin(2);
    EXPECT_EQ(storage.keyedPins.count(9), 0u) << "removing the only pin keyed on a frame drops the frame";
    EXPECT_TRUE(keyedPinsMatchFrames(storage));
}

TEST(AnimatedPinsStorage, SpringingBackDropsOwnPositionsButKeepsFlags)
{
    AnimatedPinsStorage storage = threePinsOnFrame5();
    storage.pinEnable(5, 1, false);
    // All own positions on frame 5 are dropped, so pins 0 and 1 sit at (100,200) and (101,201),
    // yet they stay keyed there with their flags.
    storage.springPinsBack(5);

    EXPECT_EQ(storage.pin(5, 0, fakeProjection), Pin({100, 200}, pointOn(0), true));
    EXPECT_EQ(storage.pin(5, 1, fakeProjection), Pin({101, 201}, pointOn(1), false));
    EXPECT_EQ(storage.keyedPins.at(5).size(), 3u);
}

TEST(AnimatedPinsStorage, FixateKeepsOwnPositionsWhileUpdateOverwritesThem)
{
    AnimatedPinsStorage storage = threePinsOnFrame5();
    // After these two calls, pin 0 is the only pin with a position of its own on frame 5.
    storage.springPinsBack(5);
    storage.movePin(5, 0, {1, 1});

    AnimatedPinsStorage fixed = storage;
    // fixate gives the projected position only to pins without a position of its own, so pin 0
    // keeps (1,1) and pin 1 gets (50,50).
    fixed.fixate(5, [](wn::geo::SurfacePoint const&) { return glm::vec2(50, 50); });
    // Frame 6 has no data, so all three pins get (60,60) and all three become keyed on frame 6.
    fixed.fixate(6, [](wn::geo::SurfacePoint const&) { return glm::vec2(60, 60); });
    EXPECT_EQ(fixed.pin(5, 0, fakeProjection).imgPos(), glm::vec2(1, 1));
    EXPECT_EQ(fixed.pin(5, 1, fakeProjection).imgPos(), glm::vec2(50, 50));
    EXPECT_EQ(fixed.pin(6, 2, fakeProjection).imgPos(), glm::vec2(60, 60));
    EXPECT_EQ(fixed.keyedPins.at(6).size(), 3u);

    AnimatedPinsStorage updated = storage;
    // Unlike fixate, updateImgPoses also replaces pin 0's own position (1,1).
    updated.updateImgPoses(5, [](wn::geo::SurfacePoint const&) { return glm::vec2(50, 50); });
    EXPECT_EQ(updated.pin(5, 0, fakeProjection).imgPos(), glm::vec2(50, 50));
    EXPECT_TRUE(keyedPinsMatchFrames(updated));
}

TEST(AnimatedPinsStorage, RemovingAFramesKeysLetsEveryPinFollowItsSurfacePointAgain)
{
    AnimatedPinsStorage storage = threePinsOnFrame5();
    // fixate keys all three pins on frame 7, and removePinsKeys then drops that data again.
    storage.fixate(7, [](wn::geo::SurfacePoint const&) { return glm::vec2(50, 50); });
    storage.removePinsKeys(7);
    storage.removePinsKeys(12); // a frame without keys

    EXPECT_EQ(storage.keyedPins.count(7), 0u);
    for (std::size_t i = 0; i < 3; ++i) {
        // With their frame-7 data gone, the pins go back to their fakeProjection positions.
        EXPECT_EQ(storage.pin(7, i, fakeProjection).imgPos(), fakeProjection(pointOn(unsigned(i))));
        EXPECT_EQ(storage.pins[i].frames.count(7), 0u);
    }
    EXPECT_EQ(storage.keyedPins.at(5).size(), 3u);
}

TEST(AnimatedPinsStorage, RandomEditsKeepTheKeyedPinsInStep)
{
    // A fixed seed makes each failing step reproducible.
    std::mt19937 rng(20240601);
    // below(n) draws uniformly from 0 to n − 1 and needs n > 0; the operations that use count only
    // run when count > 0.
    auto below = [&rng](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
    // Only six frames are used, so different edits often land on the same frame.
    auto anyFrame = [&below] { return int(below(6)); };
    const auto projector = [](wn::geo::SurfacePoint const&) { return glm::vec2(1, 2); };

    AnimatedPinsStorage storage;
    for (int step = 0; step < 3000; ++step) {
        const std::size_t count = storage.pinsCount();
        // An empty storage always takes case 0 and adds a pin, which keeps below(count) from
        // seeing 0.
        const std::size_t op = count == 0 ? 0 : below(10);
        switch (op) {
        case 0:
            storage.addPin(anyFrame(), Pin({0, 0}, pointOn(unsigned(step))));
            break;
        case 1:
            storage.movePin(anyFrame(), below(count), {3, 3});
            break;
        case 2:
            storage.pinEnable(anyFrame(), below(count), below(2) == 0);
            break;
        case 3:
            storage.togglePins(anyFrame());
            break;
        case 4:
            // The two drawn indices may be the same pin.
            storage.togglePins(anyFrame(), {below(count), below(count)});
            break;
        case 5:
            storage.removePin(below(count));
            break;
        case 6:
            storage.removePinsKeys(anyFrame());
            break;
        case 7:
            storage.springPinsBack(anyFrame());
            break;
        case 8:
            storage.fixate(anyFrame(), projector);
            break;
        default:
            // About one step in twenty of the default case clears every pin; the rest reproject
            // frames.
            if (below(20) == 0) {
                storage.removePins();
            } else {
                storage.updateImgPoses(anyFrame(), projector);
            }
        }
        ASSERT_TRUE(keyedPinsMatchFrames(storage)) << "after step " << step << " (operation " << op << ")";
        // Requires the storage's own keyedPinsAgree check to hold too after every step.
        ASSERT_TRUE(storage.keyedPinsAgree());
    }
}

} // namespace
