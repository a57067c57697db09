// The face subsystem's secrets read from settings values.
#include "mw/model/Secrets.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using mw::model::defaultFaceSecrets;
using mw::model::FaceSecrets;
using mw::model::readFaceSecrets;

TEST(FaceSecrets, NeuralNetworkFilesHaveTheirOwnKeyAndIv)
{
    // Only checks that the two key sets differ from each other.
    const FaceSecrets& defaults = defaultFaceSecrets();
    EXPECT_NE(defaults.nnModels.key, defaults.dataFiles.key);
    EXPECT_NE(defaults.nnModels.iv, defaults.dataFiles.iv);
    // An empty settings map yields the defaults unchanged.
    EXPECT_EQ(readFaceSecrets({}), defaults);
}

TEST(FaceSecrets, WellFormedValuesReplaceOnlyTheirOwnSecret)
{
    struct Case {
        std::string key;
        std::string value;
        // Applied to a fresh copy of the defaults, so the comparison also checks that no other
        // secret moved.
        std::function<void(FaceSecrets&)> expectedChange;
    };
    // Words take decimal, or hex after 0x or 0X with digits in either case, up to 4294967295; keys
    // are 32 hex digits giving 16 bytes and ivs 16 digits giving 8 bytes, read in pairs from the
    // left.
    const std::vector<Case> cases = {
        {"scrambler-seed", "305419896", [](FaceSecrets& s) { s.scrambler.seed = 0x12345678u; }},
        {"scrambler-seed", "0x12345678", [](FaceSecrets& s) { s.scrambler.seed = 0x12345678u; }},
        {"scrambler-seed", "0", [](FaceSecrets& s) { s.scrambler.seed = 0u; }},
        {"scrambler-multiplier", "0XabCDef01", [](FaceSecrets& s) { s.scrambler.multiplier = 0xABCDEF01u; }},
        {"scrambler-addend", "4294967295", [](FaceSecrets& s) { s.scrambler.addend = 0xFFFFFFFFu; }},
        {"model-key", "00112233445566778899aabbccddeeff",
         [](FaceSecrets& s) {
             s.dataFiles.key = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
         }},
        {"model-iv", "FEDCBA9876543210",
         [](FaceSecrets& s) { s.dataFiles.iv = {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10}; }},
        {"nn-model-key", "0123456789ABCDEFF0E1D2C3B4A59687",
         [](FaceSecrets& s) {
             s.nnModels.key = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                               0xF0, 0xE1, 0xD2, 0xC3, 0xB4, 0xA5, 0x96, 0x87};
         }},
        {"nn-model-iv", "0001020304050607", [](FaceSecrets& s) { s.nnModels.iv = {0, 1, 2, 3, 4, 5, 6, 7}; }},
    };
    for (const Case& c : cases) {
        FaceSecrets expected = defaultFaceSecrets();
        c.expectedChange(expected);
        EXPECT_EQ(readFaceSecrets({{c.key, c.value}}), expected) << c.key << "=" << c.value;
    }
}

TEST(FaceSecrets, MalformedValuesKeepTheDefault)
{
    // A value is refused whole for a sign, surrounding space, trailing text, a bare 0x, anything
    // past 32 bits, a key or iv of the wrong length, or a non-hex digit.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"scrambler-seed", ""},
        {"scrambler-seed", "-1"},
        {"scrambler-seed", "+5"},
        {"scrambler-seed", " 12"},
        {"scrambler-seed", "12a"},
        {"scrambler-multiplier", "4294967296"},
        {"scrambler-multiplier", "0x"},
        {"scrambler-addend", "0x100000000"},
        {"scrambler-addend", "1.5"},
        {"model-key", "00112233445566778899aabbccddee"}, // 15 bytes
        {"model-key", "00112233445566778899aabbccddeeff00"}, // 17 bytes
        {"model-iv", "FEDCBA987654321G"},
        {"nn-model-key", "0123456789ABCDEF F0E1D2C3B4A5968"},
        {"nn-model-iv", "-102030405060708"},
        {"nn-model-iv", "+0+1020304050607"},
    };
    for (auto const& [key, value] : cases) {
        // A refused value leaves the defaults in place rather than throwing.
        EXPECT_EQ(readFaceSecrets({{key, value}}), defaultFaceSecrets()) << key << "=" << value;
    }
}

TEST(FaceSecrets, UnknownKeysAreIgnored)
{
    // Keys must match exactly; a near spelling is skipped silently.
    EXPECT_EQ(readFaceSecrets({{"nn-model-keys", "00112233445566778899aabbccddeeff"}}), defaultFaceSecrets());
}

} // namespace
