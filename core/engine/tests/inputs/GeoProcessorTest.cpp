// The tracker's geometry: fetched once per input hash, scaled, and bounded.
#include "wn/detail/GeoProcessor.h"

#include "../support/FakeInputs.h"
#include "wn/Exceptions.h"
#include "wn/geo/Primitives.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using enginetest::FakeGeoInput;
using wn::detail::GeoProcessor;

// The largest finite float; the box of an empty geometry is built from it and its negative.
constexpr float LARGEST = 3.4028235e38f;

wn::geo::Geo box()
{
    // Centered on the origin with sizes 2, 4 and 6, so its box runs from (-1, -2, -3) to (1, 2,
    // 3).
    return wn::geo::createCubeGeo(1, 1, 1, 2.0f, 4.0f, 6.0f);
}

TEST(GeoProcessor, FetchesOnceWhileTheHashStays)
{
    FakeGeoInput input(box(), 77);
    GeoProcessor processor(input);
    // Three uses under the unchanged hash 77 share a single fetch.
    processor.geo();
    processor.bbox();
    processor.geo();
    EXPECT_EQ(input.fetches, 1);

    // A new hash makes the next use fetch again; the 1 × 1 plane has 4 points.
    input.setGeo(wn::geo::createPlaneGeo(1, 1, 2.0f, 2.0f), 78);
    EXPECT_EQ(processor.geo().pointsCount(), 4u);
    EXPECT_EQ(input.fetches, 2);
}

TEST(GeoProcessor, ScalesPointsAndBoxAndRecomputesWhenTheScaleReturns)
{
    FakeGeoInput input(box(), 77);
    GeoProcessor processor(input);
    EXPECT_EQ(processor.bbox(), std::make_pair(glm::vec3(-1, -2, -3), glm::vec3(1, 2, 3)));

    // Scale 2 doubles both box corners and every point.
    processor.setScale(2.0f);
    EXPECT_EQ(processor.getScale(), 2.0f);
    EXPECT_EQ(processor.bbox(), std::make_pair(glm::vec3(-2, -4, -6), glm::vec3(2, 4, 6)));
    const std::vector<glm::vec3> original = box().geoVertices();
    const std::vector<glm::vec3> scaled = processor.geo().geoVertices();
    ASSERT_EQ(scaled.size(), original.size());
    for (std::size_t i = 0; i < scaled.size(); ++i) {
        EXPECT_EQ(scaled[i], 2.0f * original[i]);
    }

    // Going back to scale 1 gives exactly the original points and box.
    processor.setScale(1.0f);
    EXPECT_EQ(processor.geo().geoVertices(), original);
    EXPECT_EQ(processor.bbox().second, glm::vec3(1, 2, 3));
    EXPECT_EQ(input.fetches, 1) << "the scale changes the data, not the input";
}

// Scaled by 0 and by -0 the points differ in the signs of their zeros; one key keeps the first.
TEST(GeoProcessor, BothZeroScalesAreOneKey)
{
    // Compares the raw bits of every coordinate, because == treats 0 and -0 as equal.
    auto bits = [](std::vector<glm::vec3> const& points) {
        std::vector<std::uint32_t> words(points.size() * 3);
        std::memcpy(words.data(), points.data(), words.size() * sizeof(float));
        return words;
    };
    FakeGeoInput input(box(), 77);
    // Set to -0 from the start, this processor yields the points scaled by -0, which must differ
    // in bits from those scaled by 0.
    GeoProcessor byMinusZero(input);
    byMinusZero.setScale(-0.0f);
    GeoProcessor processor(input);
    processor.setScale(0.0f);
    const std::vector<std::uint32_t> zero = bits(processor.geo().geoVertices());
    ASSERT_NE(bits(byMinusZero.geo().geoVertices()), zero);

    // Switching to -0 keeps the points computed for 0, bit for bit.
    processor.setScale(-0.0f);
    EXPECT_EQ(bits(processor.geo().geoVertices()), zero);
}

TEST(GeoProcessor, AnEmptyGeometryHasTheInvertedBox)
{
    FakeGeoInput input(wn::geo::Geo(), 5);
    GeoProcessor processor(input);
    // Minimum corner at +LARGEST and maximum at -LARGEST: an empty geometry gives a box whose
    // minimum lies above its maximum.
    EXPECT_EQ(processor.bbox(), std::make_pair(glm::vec3(LARGEST), glm::vec3(-LARGEST)));
}

TEST(GeoProcessor, AHashOf0CountsAsFetched)
{
    // With hash 0 nothing is fetched and the geometry has no points.
    FakeGeoInput input(box(), 0);
    GeoProcessor processor(input);
    EXPECT_EQ(processor.geo().pointsCount(), 0u);
    EXPECT_EQ(input.fetches, 0);
}

TEST(GeoProcessor, WithoutAGeometryEveryUseFailsAndKeepsTheCaches)
{
    FakeGeoInput input(box(), 77);
    GeoProcessor processor(input);
    processor.setScale(2.0f);
    const auto before = processor.bbox();

    input.hash.reset();
    // Unary + turns each captureless lambda into a function pointer, so the braced list has a
    // single element type.
    for (auto use : {+[](GeoProcessor const& p) { p.geo(); }, +[](GeoProcessor const& p) { p.bbox(); },
                     +[](GeoProcessor const& p) { p.evaluateData(); }}) {
        try {
            use(processor);
            ADD_FAILURE() << "no exception";
        } catch (wn::exceptions::AbsentGeoException const& e) {
            EXPECT_STREQ(e.what(), "the operation requires geo");
        }
    }

    // With hash 77 back, the box from before the failures returns and no second fetch happens.
    input.hash = wn::utils::Hash(77);
    EXPECT_EQ(processor.bbox(), before);
    EXPECT_EQ(input.fetches, 1);
}

TEST(GeoProcessor, ACopyServesTheSameInput)
{
    FakeGeoInput first(box(), 1);
    FakeGeoInput second(wn::geo::createPlaneGeo(1, 1, 2.0f, 2.0f), 2);
    GeoProcessor a(first);
    GeoProcessor b(second);
    a.setScale(3.0f);
    // Assignment copies the input reference and the scale, so b now reads first's box: 3 × (1, 2,
    // 3) = (3, 6, 9).
    b = a;
    EXPECT_EQ(&b.input(), &first);
    EXPECT_EQ(b.getScale(), 3.0f);
    EXPECT_EQ(b.bbox().second, glm::vec3(3, 6, 9));
}

} // namespace
