// Face-model data files for tests: explicit secrets, file bytes, and the file codings written again
// straight on Crypto++ and zfp, so tests check the library's files against an independent reading.
#pragma once

#include "mw/model/MFModel.h"
#include "mw/model/Secrets.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace face_testing {

// Secrets of the tests' own, different from the built-in ones.
mw::model::FaceSecrets const& testDataSecrets();

std::string readFileBytes(std::filesystem::path const& path);
void writeFileBytes(std::filesystem::path const& path, std::string_view bytes);

// A 32-bit word, little-endian, XOR-ed with the scrambler's seed: how a word alone is scrambled.
std::string scrambledWord(std::uint32_t value, mw::model::ScramblerConstants const& constants);
std::uint32_t unscrambledWord(std::string_view fourBytes, mw::model::ScramblerConstants const& constants);

// Blowfish-CBC deciphering with PKCS #7 padding removed.
std::string blowfishDecipher(std::string_view cipher, mw::model::CipherSecrets const& secrets);

// A headerless fixed-accuracy (0.0001) zfp stream of an nx × ny float field, nx fastest.
std::vector<float> zfpDecode(std::string_view stream, std::uint64_t nx, std::uint64_t ny);

// A damaged zfp stream of a 12 × 25 field (found by fuzzing) that decodes to values that are not finite.
inline constexpr std::uint64_t NON_FINITE_STREAM_NX = 12;
inline constexpr std::uint64_t NON_FINITE_STREAM_NY = 25;
std::string nonFiniteZfpStream();

// Mods of uniform random coordinates in [-scale, scale], the same for the same seed.
mw::model::ModsList randomMods(std::size_t points, std::size_t modsPerPoint, unsigned seed, double scale = 1.0);

// An enciphered block: the scrambled length, then the cipher text of `plain`.
std::string encryptedBlock(std::string_view plain, mw::model::FaceSecrets const& secrets);

} // namespace face_testing
