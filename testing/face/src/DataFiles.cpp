// Independent readings of the face-model data file codings.
#include "face_testing/DataFiles.h"

#include "mw/model/DataFileCoding.h"
#include "mw/model/ModelCipher.h"

#include <cryptopp/blowfish.h>
#include <cryptopp/filters.h>
#include <cryptopp/modes.h>
#include <zfp.h>

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace face_testing {

// One instance, built on the first call and then shared. The nnModels key and IV are empty.
mw::model::FaceSecrets const& testDataSecrets()
{
    static const mw::model::FaceSecrets secrets{
        .scrambler = {.seed = 0xA1B2C3D4u, .multiplier = 1664525u, .addend = 1013904223u},
        .dataFiles = {.key = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE, 0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23,
                              0x01},
                      .iv = {0x55, 0x66, 0x77, 0x88, 0x11, 0x22, 0x33, 0x44}},
        .nnModels = {.key = {}, .iv = {}},
    };
    return secrets;
}

std::string readFileBytes(std::filesystem::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path.string());
    }
    // Reads the whole file as raw bytes, with no newline translation.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFileBytes(std::filesystem::path const& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The stream state is tested after the write, so a file that cannot be opened and a write that
    // fails both throw.
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

// XORs the value with the scrambler's seed and stores the four bytes least significant first.
// unscrambledWord reverses it, so unscrambledWord(scrambledWord(v, c), c) == v.
std::string scrambledWord(std::uint32_t value, mw::model::ScramblerConstants const& constants)
{
    const std::uint32_t scrambled = value ^ constants.seed;
    std::string bytes(4, '\0');
    for (int b = 0; b < 4; ++b) {
        bytes[b] = static_cast<char>(scrambled >> (8 * b));
    }
    return bytes;
}

std::uint32_t unscrambledWord(std::string_view fourBytes, mw::model::ScramblerConstants const& constants)
{
    std::uint32_t value = 0;
    for (int b = 0; b < 4; ++b) {
        // at() throws std::out_of_range when fewer than four bytes are given.
        value |= std::uint32_t{static_cast<unsigned char>(fourBytes.at(b))} << (8 * b);
    }
    return value ^ constants.seed;
}

std::string blowfishDecipher(std::string_view cipher, mw::model::CipherSecrets const& secrets)
{
    // CBC decryption with the key and IV. The filter removes padding with its default scheme, so a
    // cipher of the wrong length or with bad padding throws.
    CryptoPP::CBC_Mode<CryptoPP::Blowfish>::Decryption mode(secrets.key.data(), secrets.key.size(), secrets.iv.data());
    std::string plain;
    CryptoPP::StringSource(reinterpret_cast<CryptoPP::byte const*>(cipher.data()), cipher.size(), true,
                           new CryptoPP::StreamTransformationFilter(mode, new CryptoPP::StringSink(plain)));
    return plain;
}

std::vector<float> zfpDecode(std::string_view stream, std::uint64_t nx, std::uint64_t ny)
{
    // The output is nx × ny floats. The fixed-accuracy tolerance set below must match the one the
    // stream was encoded with.
    std::vector<float> values(nx * ny);
    zfp_field* field = zfp_field_2d(values.data(), zfp_type_float, nx, ny);
    zfp_stream* zfp = zfp_stream_open(nullptr);
    zfp_stream_set_accuracy(zfp, 0.0001);
    // Room for the words the bit stream reads ahead.
    std::string buffer(stream);
    // The buffer is sized to the largest stream zfp could write for this field, plus the input
    // length, plus 64 bytes.
    buffer.resize(zfp_stream_maximum_size(zfp, field) + stream.size() + 64, '\0');
    bitstream* bits = stream_open(buffer.data(), buffer.size());
    zfp_stream_set_bit_stream(zfp, bits);
    zfp_stream_rewind(zfp);
    const std::size_t consumed = zfp_decompress(zfp, field);
    stream_close(bits);
    zfp_stream_close(zfp);
    zfp_field_free(field);
    // zfp_decompress returns 0 on failure. Everything zfp allocated is freed before the exception
    // is thrown.
    if (consumed == 0) {
        throw std::runtime_error("zfp could not decode the stream");
    }
    return values;
}

// A seeded mt19937 draws x, y, z for each mod, point by point, so the same seed gives the same
// mods.
mw::model::ModsList randomMods(std::size_t points, std::size_t modsPerPoint, unsigned seed, double scale)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> value(-scale, scale);
    mw::model::ModsList mods(points, std::vector<glm::dvec3>(modsPerPoint));
    for (auto& pointMods : mods) {
        for (glm::dvec3& mod : pointMods) {
            mod = {value(random), value(random), value(random)};
        }
    }
    return mods;
}

// The block is the cipher's length as a scrambled word, followed by the cipher.
std::string encryptedBlock(std::string_view plain, mw::model::FaceSecrets const& secrets)
{
    const std::string cipher = mw::model::encryptModel(plain, secrets.dataFiles);
    std::string block;
    mw::model::appendScrambledWord(block, static_cast<std::uint32_t>(cipher.size()), secrets.scrambler);
    return block + cipher;
}

// sizeof counts every byte of the array, and building the string from a pointer and a length keeps
// any zero bytes.
std::string nonFiniteZfpStream()
{
    static constexpr unsigned char bytes[] = {0xff, 0xff, 0xff, 0xff, 0x03, 0x0a, 0x31, 0x39, 0x0a, 0x53,
                                              0x74, 0x39, 0x65, 0x78, 0x63, 0x65, 0x70, 0x32, 0x27, 0x0a,
                                              0x74, 0x69, 0x6f, 0x66, 0x29, 0x32, 0x31, 0x0a};
    return std::string(reinterpret_cast<char const*>(bytes), sizeof bytes);
}

} // namespace face_testing
