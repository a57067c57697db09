// The byte scrambler of face-model texts and data files.
#include "mw/model/Scrambler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using mw::model::encodeModel;
using mw::model::ScramblerConstants;

// Fixed constants, so the expected bytes below stay the same from run to run.
constexpr ScramblerConstants TEST_CONSTANTS{.seed = 0x12345678u, .multiplier = 1664525u, .addend = 1013904223u};

TEST(Scrambler, ThirteenZeroBytesTakeThreeGeneratorStatesAndKeepTheLastByte)
{
    // Thirteen bytes hold three whole 4-byte words, each XORed with one generator state, plus one
    // byte after the last word, which stays zero.
    std::vector<std::uint8_t> bytes(13, 0);
    encodeModel(bytes.data(), bytes.size(), TEST_CONSTANTS);
    const std::vector<std::uint8_t> expected = {0x78, 0x56, 0x34, 0x12, 0x77, 0x27, 0x43,
                                                0x75, 0x6A, 0x5E, 0x30, 0xCD, 0x00};
    EXPECT_EQ(bytes, expected);
}

TEST(Scrambler, ShortBuffersStayAndWholeWordsRoundTrip)
{
    // Buffers shorter than four bytes hold no whole word and pass through unchanged.
    for (std::size_t length : {0u, 1u, 3u}) {
        std::vector<std::uint8_t> bytes(length, 0xA5);
        encodeModel(bytes.data(), bytes.size(), TEST_CONSTANTS);
        EXPECT_EQ(bytes, std::vector<std::uint8_t>(length, 0xA5)) << length;
    }

    std::vector<std::uint8_t> original(23);
    for (std::size_t i = 0; i < original.size(); ++i) {
        original[i] = static_cast<std::uint8_t>(37 * i + 11);
    }
    std::vector<std::uint8_t> bytes = original;
    encodeModel(bytes.data(), bytes.size(), TEST_CONSTANTS);
    EXPECT_NE(bytes, original);
    // The three bytes after the fifth word are not scrambled.
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 20, bytes.end()),
              std::vector<std::uint8_t>(original.begin() + 20, original.end()));
    // A second pass undoes the first, since each word is XORed with the same sequence of states.
    encodeModel(bytes.data(), bytes.size(), TEST_CONSTANTS);
    EXPECT_EQ(bytes, original);
}

TEST(Scrambler, AWordAloneIsXoredWithTheSeed)
{
    const ScramblerConstants constants{.seed = 0xDEADBEEFu, .multiplier = 5u, .addend = 7u};
    std::vector<std::uint8_t> word = {0x01, 0x02, 0x03, 0x04};
    encodeModel(word.data(), word.size(), constants);
    // With one word only the seed is used, its lowest byte landing on the first buffer byte; the
    // multiplier and addend never take effect.
    EXPECT_EQ(word, (std::vector<std::uint8_t>{0x01 ^ 0xEF, 0x02 ^ 0xBE, 0x03 ^ 0xAD, 0x04 ^ 0xDE}));
}

} // namespace
