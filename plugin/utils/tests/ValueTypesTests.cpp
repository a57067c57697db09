// Value records: equality, hash codes and text forms, and the shared text helpers behind them.
#include "utils/Dimensions.h"
#include "utils/Exceptions.h"
#include "utils/FloatText.h"
#include "utils/Frame.h"
#include "utils/Hash.h"
#include "utils/PathID.h"
#include "utils/Percent.h"
#include "utils/RGBA.h"
#include "utils/Saturating.h"
#include "utils/Scale.h"
#include "utils/TextHash.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <unordered_set>
#include <vector>

namespace {

using utils::Frame;
using utils::FrameRange;

// Collects a range through its iterator, so a test can compare the whole visiting order, empty and
// boundary ranges included, with one vector.
std::vector<Frame> framesOf(const FrameRange& range)
{
    std::vector<Frame> frames;
    for (Frame frame : range) {
        frames.push_back(frame);
    }
    return frames;
}

// Reinterprets the 32 bits as a float without any numeric conversion, which reaches every bit
// pattern: subnormals, negative zero and NaNs with chosen payloads.
float floatFromBits(std::uint32_t bits)
{
    return std::bit_cast<float>(bits);
}

TEST(FloatText, FollowsTheShortestDigitsLayout)
{
    struct Case {
        float value;
        const char* text;
    };
    // The pairs sit on both sides of the switch to exponent form: 9999999.0 and 0.001 stay plain
    // while 1.0e7 and 1.0e-4 take an exponent, whole values keep ".0", and 123456.79 shows only
    // the digits needed to read it back.
    const Case cases[] = {
        {1.0e7f, "1.0E7"},
        {9999999.0f, "9999999.0"},
        {1.0e-4f, "1.0E-4"},
        {1.25e-4f, "1.25E-4"},
        {0.001f, "0.001"},
        {0.1f, "0.1"},
        {0.25f, "0.25"},
        {1.0f, "1.0"},
        {-1.5f, "-1.5"},
        {100.0f, "100.0"},
        {1920.0f, "1920.0"},
        {123456.79f, "123456.79"},
        {16777216.0f, "1.6777216E7"},
        {std::numeric_limits<float>::max(), "3.4028235E38"},
        {std::numeric_limits<float>::min(), "1.1754944E-38"},
        {std::numeric_limits<float>::denorm_min(), "1.0E-45"},
        {0.0f, "0.0"},
        {-0.0f, "-0.0"},
        {std::numeric_limits<float>::infinity(), "Infinity"},
        {-std::numeric_limits<float>::infinity(), "-Infinity"},
        {std::numeric_limits<float>::quiet_NaN(), "NaN"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utils::floatToText(c.value), c.text) << c.text;
    }
}

TEST(FloatText, ReadsBackAsTheSameFloat)
{
    // The fixed seed 7 draws the same 20000 bit patterns on every run, so a failing text can be
    // reproduced.
    std::mt19937 random(7);
    for (int i = 0; i < 20000; ++i) {
        // The engine's values fill 32 bits, so the cast can land on any float bit pattern,
        // negative zero and subnormals included.
        const float value = floatFromBits(static_cast<std::uint32_t>(random()));
        if (!std::isfinite(value)) {
            continue;
        }
        const std::string text = utils::floatToText(value);
        // Comparing bit patterns rather than float values also catches a lost sign on zero, since
        // 0.0f == -0.0f holds as floats.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(std::strtof(text.c_str(), nullptr)), std::bit_cast<std::uint32_t>(value))
            << text;
    }
}

TEST(FloatText, DoublesUseTheSameLayoutWithDoubleDigits)
{
    EXPECT_EQ(utils::doubleToText(1.0e7), "1.0E7");
    EXPECT_EQ(utils::doubleToText(0.1), "0.1");
    // One third needs sixteen digits to read back as the same double, where a float would stop far
    // sooner.
    EXPECT_EQ(utils::doubleToText(1.0 / 3.0), "0.3333333333333333");
    EXPECT_EQ(utils::doubleToText(-2.5e-300), "-2.5E-300");
}

TEST(TextHash, HashesUtf16CodeUnits)
{
    struct Case {
        const char* text;
        std::int32_t hash;
    };
    // The hash runs over UTF-16 code units and wraps on 32 bits: "a" gives 97, the two UTF-8 bytes
    // of é are one unit 0xE9, the emoji's two units give 0xD83D · 31 + 0xDE00, and the stray byte
    // is hashed as U+FFFD.
    const Case cases[] = {
        {"", 0},
        {"a", 97},
        {"hello", 99162322},
        {"Position X", -920464575},
        {"polygenelubricants", std::numeric_limits<std::int32_t>::min()}, // wraps around
        {"\xC3\xA9", 0xE9}, // é: one code unit
        {"\xF0\x9F\x98\x80", 0xD83D * 31 + 0xDE00}, // one emoji: a surrogate pair
        {"\xFF", 0xFFFD}, // malformed byte
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utils::textHashCode(c.text), c.hash) << c.text;
    }
}

TEST(TextHash, ReplacesEachMalformedSequenceOnce)
{
    // A truncated three-byte sequence, a lone continuation byte, an encoded surrogate.
    EXPECT_EQ(utils::toUtf16("a\xE2\x82"), std::u16string(u"a\uFFFD"));
    EXPECT_EQ(utils::toUtf16("\x80z"), std::u16string(u"\uFFFDz"));
    // ED may only be followed by 80 to 9F here, so A0 ends the sequence at once and each of the
    // three bytes becomes its own replacement, unlike the cut-short E2 82 above, which gives one.
    EXPECT_EQ(utils::toUtf16("\xED\xA0\x80"), std::u16string(u"\uFFFD\uFFFD\uFFFD"));
    // A complete three-byte sequence must decode to its one character, so replacement is not set
    // off by valid multi-byte input.
    EXPECT_EQ(utils::toUtf16("\xE2\x82\xAC"), std::u16string(u"\u20AC"));
}

TEST(TextHash, Utf16ToUtf8)
{
    struct Case {
        std::u16string utf16;
        std::string utf8;
    };
    // Surrogates without a partner, wherever they stand, come out as the three bytes EF BF BD of
    // U+FFFD; the case with a leading NUL shows the whole length is converted.
    const Case cases[] = {
        {u"", ""},
        {u"Layer 1", "Layer 1"},
        {u"\u00FC", "\xC3\xBC"}, // two bytes
        {u"\u20AC", "\xE2\x82\xAC"}, // three bytes
        {u"\U0001F600", "\xF0\x9F\x98\x80"}, // a surrogate pair: four bytes
        {std::u16string(1, u'\0') + u"x", std::string(1, '\0') + "x"}, // the view's length, not a terminator
        {std::u16string(1, char16_t(0xD83D)) + u"x", "\xEF\xBF\xBDx"}, // lone high surrogate
        {std::u16string(1, char16_t(0xDE00)), "\xEF\xBF\xBD"}, // lone low surrogate
        {std::u16string(1, char16_t(0xD83D)), "\xEF\xBF\xBD"}, // high surrogate at the end
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utils::toUtf8(c.utf16), c.utf8) << c.utf8;
    }
    const std::string mixed = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";
    // Text mixing one-, two-, three- and four-byte characters must survive both conversions byte
    // for byte.
    EXPECT_EQ(utils::toUtf8(utils::toUtf16(mixed)), mixed);
}

TEST(Frame, ComparesByNumber)
{
    // compareTo is checked for exactly -1, 0 and 1, not merely for the sign.
    EXPECT_EQ(Frame{3}.compareTo(Frame{10}), -1);
    EXPECT_EQ(Frame{10}.compareTo(Frame{3}), 1);
    EXPECT_EQ(Frame{4}.compareTo(Frame{4}), 0);
    // Frame::MIN is the smallest int32, so it must still order below the next number up.
    EXPECT_LT(Frame::MIN, Frame{std::numeric_limits<std::int32_t>::min() + 1});
    EXPECT_EQ(Frame::MIN.frame, std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(Frame::MAX.frame, std::numeric_limits<std::int32_t>::max());
    // A frame's hash code is its number unchanged, negative numbers included.
    EXPECT_EQ(Frame{-12}.hashCode(), -12);
    EXPECT_EQ(Frame{12}.toString(), "Frame(frame=12)");
}

TEST(FrameRange, ContainsAndIteratesInclusively)
{
    // Ranges are inclusive: equal ends give one frame, a start past the end gives an empty range
    // that contains nothing and yields nothing.
    EXPECT_EQ(framesOf(FrameRange(Frame{5}, Frame{5})), std::vector<Frame>{Frame{5}});
    EXPECT_TRUE(FrameRange(Frame{6}, Frame{5}).isEmpty());
    EXPECT_TRUE(framesOf(FrameRange(Frame{6}, Frame{5})).empty());
    EXPECT_FALSE(FrameRange(Frame{6}, Frame{5}).contains(Frame{5}));
    EXPECT_TRUE(FrameRange(Frame{1}, Frame{5}).contains(Frame{5}));
    EXPECT_TRUE(FrameRange(Frame{1}, Frame{5}).contains(Frame{1}));
    EXPECT_FALSE(FrameRange(Frame{1}, Frame{5}).contains(Frame{6}));
    EXPECT_TRUE(FrameRange(Frame::MIN, Frame::MAX).contains(Frame{0}));
}

TEST(FrameRange, StopsAtTheLargestFrameWithoutWrapping)
{
    // From INT32_MAX - 2 the iteration must yield exactly three frames and end after Frame::MAX
    // instead of stepping past the largest int32.
    const Frame nearEnd{std::numeric_limits<std::int32_t>::max() - 2};
    EXPECT_EQ(framesOf(FrameRange(nearEnd, Frame::MAX)),
              (std::vector<Frame>{nearEnd, Frame{nearEnd.frame + 1}, Frame::MAX}));
    // The lower end is checked the same way, starting at Frame::MIN.
    EXPECT_EQ(framesOf(FrameRange(Frame::MIN, Frame{Frame::MIN.frame + 1})),
              (std::vector<Frame>{Frame::MIN, Frame{Frame::MIN.frame + 1}}));
}

TEST(Hash, WidensHashCodesWithTheirSign)
{
    // A missing value hashes to 0; a 32-bit code is widened with its sign, so -2 becomes 2^64 - 2
    // = 18446744073709551614.
    EXPECT_EQ(utils::Hash::of(std::nullopt).toString(), "Hash(hash=0)");
    EXPECT_EQ(utils::Hash::fromHashCode(-2).toString(), "Hash(hash=18446744073709551614)");
    EXPECT_EQ(utils::Hash::fromHashCode(-1).hash, 18446744073709551615ull);
    // That text's code is INT32_MIN, which widens to 2^64 - 2^31 = 18446744071562067968.
    EXPECT_EQ(utils::Hash::of("polygenelubricants").hash, 18446744071562067968ull);
    EXPECT_EQ(utils::Hash::of("a").hash, 97u);
    EXPECT_EQ(utils::Hash::of(Frame{-2}), utils::Hash::fromHashCode(-2));
    EXPECT_EQ(utils::Hash::of(std::optional<std::string>()), utils::Hash{0});
    EXPECT_EQ(utils::Hash::of(std::optional<std::string>("a")).hash, 97u);
}

TEST(Hash, OfANumberKeepsEveryBitOfA32Or64BitInteger)
{
    // A 32-bit argument is widened with its sign as fromHashCode does, while a 64-bit one keeps
    // its high bits: (1 << 40) + 5 stays 1099511627781.
    EXPECT_EQ(utils::Hash::of(-2).toString(), "Hash(hash=18446744073709551614)");
    EXPECT_EQ(utils::Hash::of(std::int64_t{-1}).hash, 18446744073709551615ull);
    EXPECT_EQ(utils::Hash::of((std::int64_t{1} << 40) + 5).hash, (1ull << 40) + 5);
    EXPECT_EQ(utils::Hash::of((1LL << 40) + 5).hash, (1ull << 40) + 5);
    // A frame is its number as a 64-bit value: -1 sets every bit.
    EXPECT_EQ(utils::Hash::of(std::int64_t{Frame{-1}.frame}).hash, 18446744073709551615ull);
    EXPECT_EQ(utils::Hash::of(Frame{-1}).hash, 18446744073709551615ull);
    // Texts of the primitive geometries.
    EXPECT_EQ(utils::Hash::of("plane-10-10").hash, 841071068u);
    EXPECT_EQ(utils::Hash::of("sphere-10-10").toString(), "Hash(hash=18446744072742743693)");
}

// True when Hash::of accepts a T as it stands; the static_asserts below use it to pin the accepted
// argument types at compile time.
template <class T>
concept HashTakes = requires(T value)
{
    utils::Hash::of(value);
};

// Numbers that would be narrowed or reinterpreted do not compile.
static_assert(HashTakes<std::int32_t> && HashTakes<std::int64_t> && HashTakes<long long>);
// Floating, unsigned, 16-bit and bool arguments must not compile, so none of them can be converted
// silently into an integer overload.
static_assert(!HashTakes<double> && !HashTakes<float> && !HashTakes<std::uint32_t> && !HashTakes<std::uint64_t> &&
              !HashTakes<std::int16_t> && !HashTakes<bool>);

TEST(Hash, HashCodeFoldsBothHalves)
{
    // hashCode folds the high and low 32-bit halves into one int: halves 0xFFFFFFFF and 0x80000000
    // give 0x7FFFFFFF, halves 1 and 2 give 3.
    EXPECT_EQ((utils::Hash{0xFFFFFFFF80000000ull}.hashCode()), 0x7FFFFFFF);
    EXPECT_EQ((utils::Hash{0x0000000100000002ull}.hashCode()), 3);
    // Hash works as an unordered_set key, and the duplicate Hash{1} collapses into one element.
    std::unordered_set<utils::Hash> keys{utils::Hash{1}, utils::Hash{1}, utils::Hash{2}};
    EXPECT_EQ(keys.size(), 2u);
}

TEST(ToInt32Saturating, DropsTheFractionAndStopsAtTheLimits)
{
    constexpr double big = 1e300;
    // The fraction is cut toward zero (-2.9 gives -2), anything past the int32 limits, infinities
    // included, stops at the nearest limit, and NaN gives 0.
    const std::vector<std::pair<double, std::int32_t>> cases = {
        {0.0, 0},
        {2.9, 2},
        {-2.9, -2},
        {2147483646.5, 2147483646},
        {2147483647.0, 2147483647},
        {2147483648.0, 2147483647},
        {-2147483648.0, -2147483647 - 1},
        {-2147483649.5, -2147483647 - 1},
        {big, 2147483647},
        {-big, -2147483647 - 1},
        {std::numeric_limits<double>::infinity(), 2147483647},
        {-std::numeric_limits<double>::infinity(), -2147483647 - 1},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(utils::toInt32Saturating(value), expected) << value;
    }
}

TEST(ToUInt32Saturating, DropsTheFractionAndStopsAtZeroAndTheTop)
{
    // Negative inputs, even -0.5, give 0; 4294967296.0 and infinity stop at 4294967295; NaN gives
    // 0.
    const std::vector<std::pair<double, std::uint32_t>> cases = {
        {0.0, 0u},
        {127.5, 127u},
        {-0.5, 0u},
        {-1e300, 0u},
        {2147483648.5, 2147483648u},
        {4294967294.9, 4294967294u},
        {4294967295.0, 4294967295u},
        {4294967296.0, 4294967295u},
        {std::numeric_limits<double>::infinity(), 4294967295u},
        {std::numeric_limits<double>::quiet_NaN(), 0u},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(utils::toUInt32Saturating(value), expected) << value;
    }
}

TEST(Dimensions, EqualityHashAndText)
{
    EXPECT_EQ((utils::Dimensions{1920, 1080}.toString()), "Dimensions(width=1920, height=1080)");
    // The hash is width · 31 + height: 1920 · 31 + 1080 = 60600.
    EXPECT_EQ((utils::Dimensions{1920, 1080}.hashCode()), 1920 * 31 + 1080);
    EXPECT_EQ((utils::Dimensions{-1, 2}.toString()), "Dimensions(width=-1, height=2)");
    // Width and height are not interchangeable, so swapping them gives a different value.
    EXPECT_NE((utils::Dimensions{1, 2}), (utils::Dimensions{2, 1}));
}

TEST(RGBA, ComparesBitPatternsAndHashesCanonicalNaN)
{
    EXPECT_EQ((utils::RGBA{1.0f, 0.5f, 0.0f, 1.0f}.toString()), "RGBA(r=1.0, g=0.5, b=0.0, a=1.0)");
    EXPECT_EQ((utils::RGBA{1.0f, 0.5f, 0.0f, 1.0f}.hashCode()), 1325400064);
    // Channels compare by bit pattern, so 0.0f and -0.0f differ even though == on the floats would
    // call them equal.
    EXPECT_NE((utils::RGBA{0.0f, 0, 0, 0}), (utils::RGBA{-0.0f, 0, 0, 0}));

    // Two quiet NaNs that differ only in the lowest payload bit.
    const float nan = floatFromBits(0x7FC00000);
    const float otherNan = floatFromBits(0x7FC00001);
    // The same NaN bits compare equal, which float == would deny, while NaNs with different
    // payloads are unequal yet still share one hash code.
    EXPECT_EQ((utils::RGBA{nan, 0, 0, 0}), (utils::RGBA{nan, 0, 0, 0}));
    EXPECT_NE((utils::RGBA{nan, 0, 0, 0}), (utils::RGBA{otherNan, 0, 0, 0}));
    EXPECT_EQ((utils::RGBA{nan, 0, 0, 0}.hashCode()), (utils::RGBA{otherNan, 0, 0, 0}.hashCode()));
}

TEST(Scale, TextsAndIdentity)
{
    // Scale texts follow the same float layout as floatToText, switching to exponent form at 1e7
    // and below 1e-3.
    EXPECT_EQ(utils::Scale{1.0e7f}.toString(), "Scale(value=1.0E7)");
    EXPECT_EQ(utils::Scale{9999999.0f}.toString(), "Scale(value=9999999.0)");
    EXPECT_EQ(utils::Scale{1.0e-4f}.toString(), "Scale(value=1.0E-4)");
    EXPECT_EQ(utils::Scale::IDENTITY.value, 1.0f);
    // Scale also compares by bit pattern, so the two zeros differ.
    EXPECT_NE(utils::Scale{0.0f}, utils::Scale{-0.0f});
}

TEST(SmallValues, PercentAndPathId)
{
    EXPECT_EQ(utils::Percent{42.5f}.toString(), "Percent(value=42.5)");
    EXPECT_EQ(utils::PathID{-7}.toString(), "PathID(id=-7)");
    // A PathID hashes to its id, negative ids included.
    EXPECT_EQ(utils::PathID{-7}.hashCode(), -7);
    EXPECT_EQ(utils::PathID{3}, utils::PathID{3});
}

TEST(InvalidEnum, FailsWithItsText)
{
    // The FAIL line is reached only if invalidEnum returns; the catch requires the exception type
    // and its exact text.
    try {
        utils::invalidEnum();
        FAIL() << "invalidEnum returned";
    } catch (const utils::IllegalStateException& e) {
        EXPECT_STREQ(e.what(), "Invalid enum.");
    }
}

} // namespace
