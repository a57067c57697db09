// Numbers in text archives: floats as the C library's "%.9e" writes them, and texts read in place.
#include "wn/utils/Serialization.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>

namespace {

// The float token of a one-float archive.
std::string floatToken(float value)
{
    const std::string text = wn::utils::serializeToString(value);
    const std::size_t start = text.rfind(' ') + 1;
    return text.substr(start, text.size() - start - 1);
}

std::string printfToken(float value)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%.9e", double(value));
    return text;
}

TEST(ArchiveNumbers, FloatsAreWrittenAsTheCLibraryWritesThem)
{
    std::vector<float> values{0.0f,
                              -0.0f,
                              1.0f,
                              -2.5f,
                              0.1f,
                              1e-45f,
                              std::numeric_limits<float>::min(),
                              std::numeric_limits<float>::max(),
                              -std::numeric_limits<float>::max(),
                              std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(),
                              std::numeric_limits<float>::quiet_NaN()};
    std::mt19937 rng(17);
    std::uniform_int_distribution<std::uint32_t> bits;
    for (int i = 0; i < 20000; ++i) {
        values.push_back(std::bit_cast<float>(bits(rng)));
    }
    for (float value : values) {
        ASSERT_EQ(floatToken(value), printfToken(value)) << std::bit_cast<std::uint32_t>(value);
    }
}

TEST(ArchiveNumbers, WrittenFloatsReadBackBitForBit)
{
    std::mt19937 rng(18);
    std::uniform_int_distribution<std::uint32_t> bits;
    for (int i = 0; i < 2000; ++i) {
        const float value = std::bit_cast<float>(bits(rng));
        if (!std::isfinite(value)) {
            continue;
        }
        float read = 0.0f;
        ASSERT_TRUE(wn::utils::deserializeFromString(wn::utils::serializeToString(value), read));
        ASSERT_EQ(std::bit_cast<std::uint32_t>(read), std::bit_cast<std::uint32_t>(value));
    }
}

// Other stream forms keep the standard formatting: the facet only takes scientific notation.
TEST(ArchiveNumbers, OtherFormsOfTheStreamAreUnchanged)
{
    std::ostringstream stream;
    wn::utils::detail::useClassicLocale(stream);
    stream << 0.5 << ' ' << std::fixed << 2.25 << ' ' << std::scientific << std::uppercase << 1.5;
    EXPECT_EQ(stream.str(), "0.5 2.250000 1.500000E+00");
}

} // namespace
