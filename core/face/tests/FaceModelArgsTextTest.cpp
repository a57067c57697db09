// The text form of face-model arguments: exact texts, every layout, refused texts and streams.
#include "mw/model/FaceModelArgs.h"
#include "mw/model/Secrets.h"

#include <boost/algorithm/hex.hpp>
#include <gtest/gtest.h>

#include <bit>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace mw::model {
namespace {

// Every encode and decode in this file uses these fixed constants, so the expected texts below
// stay reproducible.
constexpr ScramblerConstants TEST_CONSTANTS{.seed = 0x12345678u, .multiplier = 1664525u, .addend = 1013904223u};

// The stored text written out independently: little-endian words XOR-ed with the generator's states,
// then two upper-case hex digits per byte.
std::string scrambledHex(std::vector<std::uint64_t> const& words)
{
    std::vector<std::uint8_t> bytes;
    for (std::uint64_t word : words) {
        for (int b = 0; b < 8; ++b) {
            // Each word is split low byte first, so the count 3 becomes the bytes 03 00 00 00 00
            // 00 00 00.
            bytes.push_back(static_cast<std::uint8_t>(word >> (8 * b)));
        }
    }
    // One generator state scrambles each 4-byte block; the next state is state * multiplier +
    // addend, wrapping modulo 2^32 in the uint32_t.
    std::uint32_t state = TEST_CONSTANTS.seed;
    for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        for (int b = 0; b < 4; ++b) {
            // The state's low byte is applied to the block's first byte.
            bytes[i + b] ^= static_cast<std::uint8_t>(state >> (8 * b));
        }
        state = state * TEST_CONSTANTS.multiplier + TEST_CONSTANTS.addend;
    }
    std::string text;
    for (std::uint8_t byte : bytes) {
        char digits[3];
        // "%02X" always gives two upper-case digits with a leading zero, so every byte takes
        // exactly two characters.
        std::snprintf(digits, sizeof digits, "%02X", byte);
        text += digits;
    }
    return text;
}

std::uint64_t bitsOf(double value)
{
    // bit_cast compares the exact bits, so -0.0 differs from 0.0 and a NaN equals itself, unlike
    // == on doubles.
    return std::bit_cast<std::uint64_t>(value);
}

std::vector<std::uint64_t> bitsOf(std::vector<double> const& values)
{
    std::vector<std::uint64_t> bits;
    for (double value : values) {
        bits.push_back(bitsOf(value));
    }
    return bits;
}

// Returns false for a refused text; decoding never resizes the target, as the refused and raw
// cases below show.
bool decode(std::string const& text, FaceModelArgsVersion version, FaceModelArgs& target)
{
    return FaceModelArgs::fromEncodedString(text, version, target, TEST_CONSTANTS);
}

TEST(FaceModelArgsText, EncodesCountsThenValuesScrambledInUpperCaseHex)
{
    // Two zero counts: 16 zero bytes XOR-ed with the first four generator states.
    EXPECT_EQ(FaceModelArgs().encodeToString(TEST_CONSTANTS), "78563412772743756A5E30CDC1FADB25");

    const std::vector<double> global{1.5, -2.0, 1e-300};
    const std::vector<double> patch{-0.0, 3.0e200};
    const FaceModelArgs args(global, patch);
    // The latest layout stores the global count, then the patch count, then the bits of each
    // value, all as 64-bit words.
    std::vector<std::uint64_t> words{3, 2};
    for (double value : {1.5, -2.0, 1e-300, -0.0, 3.0e200}) {
        words.push_back(bitsOf(value));
    }
    const std::string text = args.encodeToString(TEST_CONSTANTS);
    EXPECT_EQ(text, scrambledHex(words));
    // The two 8-byte counts take 32 hex digits, and each of the five values adds 16 more.
    EXPECT_EQ(text.size(), 32u + 16u * 5u);

    std::ostringstream stream;
    args.serialize(stream, TEST_CONSTANTS);
    // serialize writes to the stream exactly the text that encodeToString returns.
    EXPECT_EQ(stream.str(), text);
}

TEST(FaceModelArgsText, LatestLayoutRoundTripsEveryBitAndAcceptsLowerCase)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN, -0.0 and the smallest denormal check that values pass through as raw bits, with no
    // rounding or normalising.
    const std::vector<double> global{0.1, -0.0, std::numeric_limits<double>::denorm_min(), nan};
    const std::vector<double> patch{std::numeric_limits<double>::infinity(), -7.25};
    const FaceModelArgs args(global, patch);
    std::string text = args.encodeToString(TEST_CONSTANTS);

    // The target is sized 4 and 2 to match the counts stored in the text, because a target of any
    // other size is refused.
    FaceModelArgs upper = FaceModelArgs::zero(4, 2);
    ASSERT_TRUE(decode(text, FaceModelArgsVersion::LATEST, upper));
    EXPECT_EQ(bitsOf(upper.toVector()), bitsOf(args.toVector()));

    // Hex digits are accepted in either case, so lowering every character must decode to the same
    // bits.
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    FaceModelArgs lower = FaceModelArgs::zero(4, 2);
    ASSERT_TRUE(decode(text, FaceModelArgsVersion::LATEST, lower));
    EXPECT_EQ(bitsOf(lower.toVector()), bitsOf(args.toVector()));

    // An empty set encodes just two zero counts, and a target with zero counts accepts it.
    FaceModelArgs none = FaceModelArgs::zero(0, 0);
    EXPECT_TRUE(decode(FaceModelArgs().encodeToString(TEST_CONSTANTS), FaceModelArgsVersion::LATEST, none));
}

TEST(FaceModelArgsText, RefusedTextsLeaveTheTargetUnchanged)
{
    // Two counts plus five values make 7 words, i.e. 56 bytes or 112 hex digits.
    const std::string zero32 = FaceModelArgs::zero(3, 2).encodeToString(TEST_CONSTANTS);
    ASSERT_EQ(zero32.size(), 112u);
    struct Case {
        char const* name;
        std::string text;
        FaceModelArgsVersion version;
        std::uint64_t global;
        std::uint64_t patch;
    };
    // Each text is either the wrong length for the layout or carries counts that differ from the
    // target's sizes, e.g. 3 and 2 in the text against 3 and 1 in the target; 30 digits cannot
    // even hold both counts, 96 digits is one value short of 7 words, and 8 words is one too many.
    const Case cases[] = {
        {"empty", "", FaceModelArgsVersion::GLOBAL_ARGS_ONLY, 2, 0},
        {"one character", "A", FaceModelArgsVersion::OLD_MF_FORMAT, 2, 0},
        {"odd length", zero32.substr(0, 33), FaceModelArgsVersion::LATEST, 3, 2},
        {"odd length, raw values", scrambledHex({bitsOf(1.0)}) + "0", FaceModelArgsVersion::GLOBAL_ARGS_ONLY, 2, 0},
        {"fewer patch arguments in the target", zero32, FaceModelArgsVersion::LATEST, 3, 1},
        {"more global arguments in the target", zero32, FaceModelArgsVersion::LATEST, 4, 2},
        {"counts swapped", zero32, FaceModelArgsVersion::LATEST, 2, 3},
        {"header cut short", zero32.substr(0, 30), FaceModelArgsVersion::LATEST, 3, 2},
        {"a value missing", zero32.substr(0, 96), FaceModelArgsVersion::LATEST, 3, 2},
        {"a value too many", scrambledHex({3, 2, 0, 0, 0, 0, 0, 0}), FaceModelArgsVersion::LATEST, 3, 2},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        FaceModelArgs target = FaceModelArgs::zero(c.global, c.patch);
        for (std::size_t i = 0; i < target.totalArgsCount(); ++i) {
            // Distinct non-zero values, 0.5, 1.5, and so on, make any partial write before the
            // refusal visible.
            target[i] = 0.5 + static_cast<double>(i);
        }
        const FaceModelArgs before = target;
        EXPECT_FALSE(decode(c.text, c.version, target));
        EXPECT_EQ(target.toVector(), before.toVector());
        EXPECT_EQ(target.globalArgsCount(), c.global);
        EXPECT_EQ(target.patchArgsCount(), c.patch);
    }
}

TEST(FaceModelArgsText, ANonHexCharacterThrowsBoostsError)
{
    FaceModelArgs target = FaceModelArgs::zero(0, 0);
    std::string text = FaceModelArgs().encodeToString(TEST_CONSTANTS);
    // 'G' is not a hex digit, and decoding throws Boost's non_hex_input rather than returning
    // false.
    text[5] = 'G';
    EXPECT_THROW(decode(text, FaceModelArgsVersion::LATEST, target), boost::algorithm::non_hex_input);
    // The raw layout checks its digits too: 'x' in "0x" throws as well.
    EXPECT_THROW(decode("0x", FaceModelArgsVersion::GLOBAL_ARGS_ONLY, target), boost::algorithm::non_hex_input);
}

TEST(FaceModelArgsText, RawLayoutsFillTheFirstPositionsWithWhatFits)
{
    struct Case {
        char const* name;
        FaceModelArgsVersion version;
        std::vector<std::uint64_t> words;
        std::string extra; // hex digits after the whole values
        std::uint64_t global;
        std::uint64_t patch;
        std::vector<double> expected;
    };
    // The raw layouts store no counts: whole 8-byte values fill flat positions from index 0,
    // positions left over keep their zeros, values beyond the target are dropped, and a trailing
    // part of a value (3 bytes after one value, or the single byte "00") is ignored.
    const Case cases[] = {
        {"two values into four",
         FaceModelArgsVersion::GLOBAL_ARGS_ONLY,
         bitsOf({1.25, -3.5}),
         "",
         4,
         0,
         {1.25, -3.5, 0.0, 0.0}},
        {"old layout, two values into global and patch",
         FaceModelArgsVersion::OLD_MF_FORMAT,
         bitsOf({1.25, -3.5}),
         "",
         1,
         2,
         {1.25, -3.5, 0.0}},
        {"a partial value is ignored",
         FaceModelArgsVersion::GLOBAL_ARGS_ONLY,
         {bitsOf(2.0)},
         "ABCDEF",
         2,
         0,
         {2.0, 0.0}},
        {"less than one value", FaceModelArgsVersion::GLOBAL_ARGS_ONLY, {}, "00", 2, 0, {0.0, 0.0}},
        {"more values than the target holds",
         FaceModelArgsVersion::GLOBAL_ARGS_ONLY,
         bitsOf({1.0, 2.0, 3.0, 4.0}),
         "",
         2,
         1,
         {1.0, 2.0, 3.0}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        FaceModelArgs target = FaceModelArgs::zero(c.global, c.patch);
        // The extra digits are appended after scrambling, so they are never XOR-ed.
        ASSERT_TRUE(decode(scrambledHex(c.words) + c.extra, c.version, target));
        EXPECT_EQ(target.toVector(), c.expected);
        EXPECT_EQ(target.globalArgsCount(), c.global);
        EXPECT_EQ(target.patchArgsCount(), c.patch);
    }
}

TEST(FaceModelArgsText, StreamsGiveOneTokenOrACountAndAToken)
{
    const FaceModelArgs args(std::vector<double>{0.75, -1.0}, std::vector<double>{4.0});
    const std::string latest = args.encodeToString(TEST_CONSTANTS);
    // The two values without counts, in the form that GLOBAL_ARGS_ONLY and OLD_MF_FORMAT read.
    const std::string raw = scrambledHex(bitsOf({0.75, -1.0}));

    struct Case {
        char const* name;
        std::string stream;
        FaceModelArgsVersion version;
        bool result;
        std::vector<double> expected;
        std::string rest; // what the stream still holds
    };
    // deserialize skips leading blanks and reads one blank-delimited token, preceded by a number
    // for OLD_MF_FORMAT, and leaves the delimiter and everything after it in the stream; on
    // failure the zeroed target keeps its values. The refused token is 64 digits, only the two
    // counts and two of the three values.
    const Case cases[] = {
        {"latest token", "  " + latest + " next", FaceModelArgsVersion::LATEST, true, {0.75, -1.0, 4.0}, " next"},
        {"raw token", raw + "\n", FaceModelArgsVersion::GLOBAL_ARGS_ONLY, true, {0.75, -1.0, 0.0}, "\n"},
        {"count then token", "2 " + raw, FaceModelArgsVersion::OLD_MF_FORMAT, true, {0.75, -1.0, 0.0}, ""},
        {"count not a number", "n " + raw, FaceModelArgsVersion::OLD_MF_FORMAT, false, {0.0, 0.0, 0.0}, ""},
        {"token missing after the count", "2  ", FaceModelArgsVersion::OLD_MF_FORMAT, false, {0.0, 0.0, 0.0}, ""},
        {"empty stream", "", FaceModelArgsVersion::LATEST, false, {0.0, 0.0, 0.0}, ""},
        {"only blanks", " \n\t", FaceModelArgsVersion::GLOBAL_ARGS_ONLY, false, {0.0, 0.0, 0.0}, ""},
        {"refused token", latest.substr(0, 64), FaceModelArgsVersion::LATEST, false, {0.0, 0.0, 0.0}, ""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream stream(c.stream);
        FaceModelArgs target = FaceModelArgs::zero(2, 1);
        EXPECT_EQ(FaceModelArgs::deserialize(stream, c.version, target, TEST_CONSTANTS), c.result);
        EXPECT_EQ(target.toVector(), c.expected);
        if (c.result) {
            std::string rest;
            // Reading up to '\0' collects everything that is left, since none of these streams
            // contains a NUL.
            std::getline(stream, rest, '\0');
            EXPECT_EQ(rest, c.rest);
        }
    }
}

TEST(FaceModelArgsText, VersionTests)
{
    // 233 is also the number of the default face version in the version table.
    EXPECT_TRUE(isNotLatest(232));
    EXPECT_FALSE(isNotLatest(233));
    EXPECT_TRUE(isNotLatest(-1));
    EXPECT_TRUE(isOldMFFormat(FaceModelArgsVersion::OLD_MF_FORMAT));
    EXPECT_FALSE(isOldMFFormat(FaceModelArgsVersion::GLOBAL_ARGS_ONLY));
    EXPECT_FALSE(isOldMFFormat(FaceModelArgsVersion::LATEST));

    FaceModelArgs target;
    // The value 3 cast to FaceModelArgsVersion makes decode throw std::invalid_argument instead of
    // returning false.
    EXPECT_THROW(decode("00", static_cast<FaceModelArgsVersion>(3), target), std::invalid_argument);
}

} // namespace
} // namespace mw::model
