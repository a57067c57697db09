// Numbers in text archives: floats as the C library's "%.9e" writes them, and texts read in place.
#include "wn/utils/Serialization.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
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

// Exact halfway cases between two 10-digit texts (small odd multiples of powers of two), the floats
// beside every power of ten (where the decimal exponent changes) and both ends of the range the
// integer formatter covers.
TEST(ArchiveNumbers, FloatsAtRoundingAndExponentBoundariesAreWrittenAsTheCLibraryWritesThem)
{
    std::vector<float> values;
    for (int odd = 1; odd < 4000; odd += 2) {
        for (int exponent = -90; exponent <= 60; exponent += 3) {
            values.push_back(std::ldexp(float(odd), exponent));
        }
    }
    for (int power = -45; power <= 38; ++power) {
        const auto bits = std::bit_cast<std::uint32_t>(float(std::pow(10.0, power)));
        for (std::uint32_t step = 0; step < 9; ++step) {
            values.push_back(std::bit_cast<float>(bits + step - 4));
        }
    }
    values.insert(values.end(), {1e-22f, 9.9999e-23f, 1e10f, 9999998976.0f, 3.0f * std::ldexp(1.0f, -15)});
    for (float value : values) {
        ASSERT_EQ(floatToken(value), printfToken(value)) << std::bit_cast<std::uint32_t>(value);
        ASSERT_EQ(floatToken(-value), printfToken(-value)) << std::bit_cast<std::uint32_t>(value);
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
