// An analysis file past 4 GiB, written as the builder writes one (frame entries, then "HEADER"), read
// back: the entries beyond the 4 GiB mark, the header among them, lie where only the zip64 records of
// the central directory say.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>

#include "face_testing/TempFolder.h"
#include "wn/precalc/Loader.h"
#include "wn/precalc/detail/Saver.h"

namespace wn::precalc {
namespace {

constexpr std::uintmax_t FOUR_GIB = std::uintmax_t(1) << 32;

// Sorted by id, with coordinates that deflate poorly, so that few entries fill 4 GiB.
wn::math::FeatureInfoList noisyFeatures(std::size_t count)
{
    wn::math::FeatureInfoList features(count);
    std::uint32_t state = 12345u;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return float(state >> 8) / float(1u << 24);
    };
    for (std::size_t i = 0; i < count; ++i)
        features[i] = {std::uint32_t(i), 1920.0f * next(), 1080.0f * next(), next(), {next(), next(), i % 3 != 0}};
    return features;
}

// As stored: equal records, padding aside.
bool sameFeatures(wn::math::FeatureInfoList const& a, wn::math::FeatureInfoList const& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](auto const& x, auto const& y) {
        return wn::math::toRecord(x) == wn::math::toRecord(y);
    });
}

TEST(LargeAnalysisFile, IsReadBackPastFourGibibytes)
{
    face_testing::TempFolder folder;
    const std::filesystem::path path = folder.path() / "clip.analysis";
    const wn::math::FeatureInfoList bulk = noisyFeatures(std::size_t(1) << 20); // 28 MiB a frame
    const wn::math::FeatureInfoList lastForward = noisyFeatures(3000);
    const wn::math::FeatureInfoList lastBackward = noisyFeatures(2000);
    std::int32_t last = 0;
    {
        detail::Saver saver(path.string());
        for (; std::filesystem::file_size(path) < FOUR_GIB + (std::uintmax_t(64) << 20); ++last) {
            ASSERT_TRUE(saver.save(last, bulk, true)) << "frame " << last;
            ASSERT_TRUE(saver.save(last, bulk, false)) << "frame " << last;
        }
        ASSERT_TRUE(saver.save(last, lastForward, true));
        ASSERT_TRUE(saver.save(last, lastBackward, false));
        ASSERT_TRUE(saver.saveHeader({1920, 1080, 0, last}));
        ASSERT_TRUE(saver.finish());
    }
    ASSERT_GT(std::filesystem::file_size(path), FOUR_GIB);

    const Loader loader(path.string());
    const PrecalcInfo info = loader.loadInfo();
    EXPECT_EQ(info.width, 1920u);
    EXPECT_EQ(info.height, 1080u);
    EXPECT_EQ(info.firstFrame, 0);
    EXPECT_EQ(info.lastFrame, last);
    EXPECT_TRUE(sameFeatures(loader.load(last, true), lastForward));
    EXPECT_TRUE(sameFeatures(loader.load(last, false), lastBackward));
    EXPECT_TRUE(sameFeatures(loader.load(0, true), bulk)) << "and an entry before the mark";
}

} // namespace
} // namespace wn::precalc
