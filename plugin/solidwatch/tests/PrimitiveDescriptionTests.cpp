// The primitive descriptions as values, and the texts and hashes that key their builds.
#include "solidwatch/components/geo/PrimitiveDescription.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

using namespace solidwatch::components::geo;
using Plane = PrimitiveDescription::Plane;
using Cube = PrimitiveDescription::Cube;
using Sphere = PrimitiveDescription::Sphere;
using Cylinder = PrimitiveDescription::Cylinder;
using Head = PrimitiveDescription::Head;

// h = first, then 31 h + next, over 32-bit values with wrap-around.
std::int32_t folded(std::initializer_list<std::uint32_t> values)
{
    // For example, {1, 1, 0, 1} folds through 1, 32, 992 to 30753. The result is read back as a
    // signed 32-bit value.
    std::uint32_t h = 0;
    bool first = true;
    for (const std::uint32_t v : values) {
        h = first ? v : h * 31u + v;
        first = false;
    }
    return static_cast<std::int32_t>(h);
}

// The float's raw 32 bits, so 0.0 and -0.0, or two NaN payloads, give different values.
std::uint32_t bitsOf(float value)
{
    return std::bit_cast<std::uint32_t>(value);
}

// The 31-based hash of an ASCII text, from 0.
std::int32_t textHash(const std::string& text)
{
    // Each character is taken unsigned, and the running value wraps at 32 bits before the signed
    // reinterpretation.
    std::uint32_t h = 0;
    for (const char c : text) {
        h = h * 31u + static_cast<unsigned char>(c);
    }
    return static_cast<std::int32_t>(h);
}

TEST(PrimitiveDescriptions, FloatsCompareByBitPattern)
{
    // quiet_NaN and 0x7FC00001 are both NaNs but with different bit patterns. Equality here holds
    // where == on the floats would not.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float otherNan = std::bit_cast<float>(0x7FC00001u);
    EXPECT_EQ((Plane{nan, 1, 2, 3}), (Plane{nan, 1, 2, 3}));
    EXPECT_NE((Plane{nan, 1, 2, 3}), (Plane{otherNan, 1, 2, 3}));
    // 0.0 and -0.0 are equal as floats but unequal as descriptions.
    EXPECT_NE((Plane{0.0f, 1, 2, 3}), (Plane{-0.0f, 1, 2, 3}));
    EXPECT_NE((Sphere{0.0f, 1, 2}), (Sphere{-0.0f, 1, 2}));
    EXPECT_NE((Cube{1, 2, 3, 4, 5, 6}), (Cube{1, 2, 3, 4, 5, 7}));
    // Fields compare by position, so swapping radius and height gives a different cylinder.
    EXPECT_NE((Cylinder{1, 2, 3, 4}), (Cylinder{2, 1, 3, 4}));
    EXPECT_EQ((Head{1, 2, 3, {true, false}}), (Head{1, 2, 3, {true, false}}));
    // Mask lists compare by length and by order.
    EXPECT_NE((Head{1, 2, 3, {true, false}}), (Head{1, 2, 3, {true}}));
    EXPECT_NE((Head{1, 2, 3, {true, false}}), (Head{1, 2, 3, {false, true}}));
}

TEST(PrimitiveDescriptions, HashCodesFoldTheFieldsInDeclarationOrder)
{
    // The pattern that hashing maps every NaN to. Descriptions that are unequal by NaN payload can
    // therefore share a hash.
    const std::uint32_t canonicalNan = 0x7FC00000u;
    // Integer fields enter as their 32-bit patterns, so -2 enters as 0xFFFFFFFE.
    EXPECT_EQ((Plane{100, 50, 10, -2}).hashCode(),
              folded({bitsOf(100), bitsOf(50), 10, static_cast<std::uint32_t>(-2)}));
    EXPECT_EQ((Cube{1, 2, 3, 4, 5, 6}).hashCode(), folded({bitsOf(1), bitsOf(2), bitsOf(3), 4, 5, 6}));
    EXPECT_EQ((Sphere{50, 12, 8}).hashCode(), folded({bitsOf(50), 12, 8}));
    EXPECT_EQ((Cylinder{-0.0f, 100, 16, 4}).hashCode(), folded({bitsOf(-0.0f), bitsOf(100), 16, 4}));
    // Every NaN hashes as the canonical pattern.
    EXPECT_EQ((Sphere{std::bit_cast<float>(0xFFC01234u), 1, 2}).hashCode(), folded({canonicalNan, 1, 2}));
    // The mask list: 1, then 31 h + 1 for true and + 0 for false.
    const std::int32_t masks = folded({1, 1, 0, 1});
    // The mask list {true, false, true} folds to 30753, which then enters as the fourth field.
    EXPECT_EQ((Head{150, 200, 180, {true, false, true}}).hashCode(),
              folded({bitsOf(150), bitsOf(200), bitsOf(180), static_cast<std::uint32_t>(masks)}));
    // An empty mask list hashes as 1, the list's starting value.
    EXPECT_EQ((Head{1, 1, 1, {}}).hashCode(), folded({bitsOf(1), bitsOf(1), bitsOf(1), 1}));
    // Usable as keys of standard containers.
    std::unordered_set<Plane> planes{Plane{1, 1, 1, 1}, Plane{1, 1, 1, 1}, Plane{1, 1, 1, 2}};
    // The two equal planes collapse into one element.
    EXPECT_EQ(planes.size(), 2u);
}

TEST(PrimitiveDescriptions, TextFormsNameEveryFieldWithFloatsInShortestForm)
{
    // Whole floats keep ".0", very large and very small ones use an exponent (1.0E7, 1.0E-4), and
    // NaN, Infinity and -0.0 are spelled out. Integers, negative ones too, appear as they are.
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {Plane{100, 100, 10, 10}.toString(), "Plane(width=100.0, height=100.0, xSegments=10, ySegments=10)"},
        {Cube{1e7f, 1e-4f, 0.5f, 1, 2, 3}.toString(),
         "Cube(width=1.0E7, height=1.0E-4, depth=0.5, xSegments=1, ySegments=2, zSegments=3)"},
        {Sphere{std::numeric_limits<float>::quiet_NaN(), -1, 0}.toString(),
         "Sphere(radius=NaN, rSegments=-1, vSegments=0)"},
        {Cylinder{-0.0f, std::numeric_limits<float>::infinity(), 16, 4}.toString(),
         "Cylinder(radius=-0.0, height=Infinity, rSegments=16, vSegments=4)"},
        {Head{150, 200, 180, {true, false}}.toString(),
         "Head(sizeWidth=150.0, sizeHeight=200.0, sizeDepth=180.0, maskSettings=[true, false])"},
        {Head{1, 2, 3, {}}.toString(), "Head(sizeWidth=1.0, sizeHeight=2.0, sizeDepth=3.0, maskSettings=[])"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.text, c.expected);
    }
}

TEST(PrimitiveKeys, TextsAndHashesOfEachPrimitive)
{
    // A sphere puts its vertical count first ("sphere-8-12" for 12 radial and 8 vertical), while a
    // cylinder puts its radial count first. A head has no counts, so its masks go into the
    // geometry text.
    const struct {
        PrimitiveDescription::Any description;
        std::string topologyText;
        std::string geometryTail; // after the topology hash's text
    } cases[] = {
        {Plane{100, 100, 10, 10}, "plane-10-10", "-100.0-100.0"},
        {Sphere{50, 10, 10}, "sphere-10-10", "-50.0"},
        {Sphere{50, 12, 8}, "sphere-8-12", "-50.0"}, // vertical count first
        {Cube{10, 20, 30, 1, 2, 3}, "cube-1-2-3", "-10.0-20.0-30.0"},
        {Cylinder{25, 100, 16, 4}, "cylinder-16-4", "-25.0-100.0"}, // radial count first, radius first
        {Head{150, 200, 180, {true, false}}, "head", "-150.0-200.0-180.0-[true, false]"},
        {Head{1e7f, 0.5f, 1, {}}, "head", "-1.0E7-0.5-1.0-[]"},
    };
    for (const auto& c : cases) {
        // The topology text names the kind and its counts. The geometry text starts with the
        // topology hash's text and adds the sizes. Each hash is the 31-based text hash widened by
        // fromHashCode.
        const PrimitiveKey key = keyOf(c.description);
        EXPECT_EQ(key.topologyText, c.topologyText);
        EXPECT_EQ(key.topologyHash, utils::Hash::fromHashCode(textHash(c.topologyText)));
        EXPECT_EQ(key.geometryText, key.topologyHash.toString() + c.geometryTail);
        EXPECT_EQ(key.geometryHash, utils::Hash::fromHashCode(textHash(key.geometryText)));
    }
}

TEST(PrimitiveKeys, MatchTheKnownExamples)
{
    const PrimitiveKey plane = keyOf(Plane{100, 100, 10, 10});
    // This topology hash is non-negative, so its widened value and its text show the 32-bit number
    // unchanged.
    EXPECT_EQ(plane.topologyHash.hash, 841071068u);
    EXPECT_EQ(plane.geometryText, "Hash(hash=841071068)-100.0-100.0");

    // The negative 32-bit hash is widened with its sign.
    const PrimitiveKey sphere = keyOf(Sphere{50, 10, 10});
    EXPECT_EQ(sphere.topologyHash, utils::Hash::fromHashCode(-966807923));
    // Sign extension gives 2^64 − 966,807,923 = 18,446,744,072,742,743,693.
    EXPECT_EQ(sphere.geometryText, "Hash(hash=18446744072742743693)-50.0");
}

TEST(PrimitiveKeys, ASizeChangeKeepsTheTopologyAndACountChangeChangesBoth)
{
    // Sizes and head masks enter only the geometry text, so the topology hash stays the same while
    // the geometry hash changes.
    const std::vector<std::pair<PrimitiveDescription::Any, PrimitiveDescription::Any>> resized{
        {Plane{100, 100, 10, 10}, Plane{100, 101, 10, 10}},
        {Cube{1, 2, 3, 4, 5, 6}, Cube{1, 2, 4, 4, 5, 6}},
        {Sphere{50, 10, 10}, Sphere{51, 10, 10}},
        {Cylinder{25, 100, 16, 4}, Cylinder{25, 99, 16, 4}},
        {Head{150, 200, 180, {true}}, Head{150, 200, 180, {false}}},
    };
    for (const auto& [a, b] : resized) {
        EXPECT_EQ(keyOf(a).topologyHash, keyOf(b).topologyHash) << keyOf(a).geometryText;
        EXPECT_NE(keyOf(a).geometryHash, keyOf(b).geometryHash) << keyOf(a).geometryText;
    }
    // Counts enter the topology text, and the geometry text begins with the topology hash, so both
    // hashes change.
    const std::vector<std::pair<PrimitiveDescription::Any, PrimitiveDescription::Any>> recounted{
        {Plane{100, 100, 10, 10}, Plane{100, 100, 10, 11}},
        {Cube{1, 2, 3, 4, 5, 6}, Cube{1, 2, 3, 4, 6, 6}},
        {Sphere{50, 10, 10}, Sphere{50, 11, 10}},
        {Cylinder{25, 100, 16, 4}, Cylinder{25, 100, 16, 5}},
    };
    for (const auto& [a, b] : recounted) {
        EXPECT_NE(keyOf(a).topologyHash, keyOf(b).topologyHash) << keyOf(a).topologyText;
        EXPECT_NE(keyOf(a).geometryHash, keyOf(b).geometryHash) << keyOf(a).topologyText;
    }
}

} // namespace
