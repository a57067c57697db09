// The codings shared by the face-model data files: cipher, compression, scrambled words, enciphered blocks.
#include "face_testing/DataFiles.h"
#include "face_testing/Thrown.h"
#include "mw/model/DataFileCoding.h"
#include "mw/model/ModelCipher.h"
#include "mw/model/ModsCompression.h"
#include "wn/Exceptions.h"

#include <cryptopp/cryptlib.h>
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using face_testing::testDataSecrets;
using mw::model::compressMods;
using mw::model::decompress;
using mw::model::FaceSecrets;

// The same seed gives the same values, so a failing case reproduces; each value lies in [-scale,
// scale).
std::vector<float> randomField(std::size_t count, float scale, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-scale, scale);
    std::vector<float> field(count);
    for (float& v : field) {
        v = value(random);
    }
    return field;
}

TEST(ModelCipher, DefaultFormUsesTheDataFileKeyNotTheNeuralNetworkKey)
{
    const std::string plain = "mods of a face model";
    // The 20-byte text comes out as 24 bytes: Blowfish works in 8-byte blocks and the padding
    // fills out the third block.
    const std::string cipher = mw::model::encryptModel(plain);
    EXPECT_EQ(cipher.size(), 24u);
    EXPECT_EQ(face_testing::blowfishDecipher(cipher, mw::model::defaultFaceSecrets().dataFiles), plain);
    EXPECT_EQ(mw::model::decryptModel(cipher), plain);
    // Deciphering with the neural-network key must throw, which shows the default form really used
    // the data-file key.
    EXPECT_THROW((void)mw::model::decryptModel(cipher, mw::model::defaultFaceSecrets().nnModels), CryptoPP::Exception);
}

TEST(ModsCompression, FieldIsHeaderlessZfpNxFastestWithinTheTolerance)
{
    // Sizes that are not multiples of the 4 × 4 blocks, and values far above the tolerance.
    struct Case {
        std::uint64_t nx;
        std::uint64_t ny;
        float scale;
    };
    // The seed is nx·31 + ny, e.g. 222 for the 7 × 5 case.
    for (const Case c : {Case{7, 5, 1.0f}, Case{3, 1, 300.0f}, Case{48, 33, 0.01f}, Case{1, 9, 2.0f}}) {
        std::vector<float> field = randomField(c.nx * c.ny, c.scale, static_cast<unsigned>(c.nx * 31 + c.ny));
        // A ramp along x only: a reader that swapped nx and ny would not find it again.
        for (std::uint64_t y = 0; y < c.ny; ++y) {
            // field[y·nx] is the x = 0 entry of row y, since rows are stored with x fastest.
            field[y * c.nx] = static_cast<float>(y);
        }
        const std::string stream = compressMods(field, c.nx, c.ny, 0.0001);
        const std::vector<float> independent = face_testing::zfpDecode(stream, c.nx, c.ny);
        // The decoder is checked twice: within the tolerance of the original values and bit for
        // bit against an independent zfp decode.
        const std::vector<float> decoded = decompress(stream, c.nx, c.ny);
        ASSERT_EQ(decoded.size(), field.size());
        for (std::size_t i = 0; i < field.size(); ++i) {
            EXPECT_LE(std::abs(decoded[i] - field[i]), 0.0001f) << c.nx << "x" << c.ny << " at " << i;
            EXPECT_EQ(decoded[i], independent[i]) << c.nx << "x" << c.ny << " at " << i;
        }
    }
}

TEST(ModsCompression, DecodingAlwaysUsesTheFixedTolerance)
{
    const std::vector<float> field = randomField(64, 1.0f, 3);
    // A coarser stream is still decoded at 0.0001: the values come out, only less precise.
    const std::string coarse = compressMods(field, 8, 8, 0.01);
    // A coarser tolerance must give a shorter stream, proving the two encodings really differ
    // before the decode is compared.
    EXPECT_LT(coarse.size(), compressMods(field, 8, 8, 0.0001).size());
    const std::vector<float> decoded = decompress(coarse, 8, 8);
    EXPECT_EQ(decoded, face_testing::zfpDecode(coarse, 8, 8));
}

// Bytes that end right before an inaccessible page: reading one byte past them faults.
class GuardedBytes {
public:
    explicit GuardedBytes(std::size_t length) : pageSize(static_cast<std::size_t>(sysconf(_SC_PAGESIZE)))
    {
        // One extra page serves as the guard: with a 4096-byte page and length 40 this maps 2
        // pages, and bytes starts at 8192 − 4096 − 40 = 4056, so its last byte is at 4095, just
        // before the guard.
        const std::size_t pages = (length + pageSize - 1) / pageSize + 1;
        mappedSize = pages * pageSize;
        mapped =
            static_cast<char*>(mmap(nullptr, mappedSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        // The last page is made inaccessible; failing to map or protect stops the test instead of
        // letting it run unguarded.
        if (mapped == MAP_FAILED || mprotect(mapped + mappedSize - pageSize, pageSize, PROT_NONE) != 0) {
            throw std::runtime_error("cannot map guarded memory");
        }
        bytes = mapped + mappedSize - pageSize - length;
        size = length;
    }
    // One munmap releases both pages; copying is deleted so the mapping is unmapped exactly once.
    ~GuardedBytes() { munmap(mapped, mappedSize); }
    GuardedBytes(GuardedBytes const&) = delete;
    GuardedBytes& operator=(GuardedBytes const&) = delete;

    char* data() { return bytes; }
    std::string_view view() const { return {bytes, size}; }

private:
    std::size_t pageSize;
    std::size_t mappedSize = 0;
    char* mapped = nullptr;
    char* bytes = nullptr;
    std::size_t size = 0;
};

TEST(ModsCompression, DamagedStreamsDecodeToGarbageWithoutReadingPastTheirMemory)
{
    // zfp does not stop at the end of its buffer: these streams make it ask for up to a hundred bytes.
    std::mt19937 random(11);
    for (std::size_t length : {1u, 8u, 16u, 40u}) {
        GuardedBytes stream(length);
        for (std::size_t i = 0; i < length; ++i) {
            stream.data()[i] = static_cast<char>(random());
        }
        const std::uint64_t nx = 32;
        // ny = 4·length gives (32 / 4)·(4·length / 4) = 8·length blocks, one per stream bit, the
        // most fieldFitsStream accepts, e.g. 64 blocks for 8 bytes.
        const std::uint64_t ny = 4 * length;
        // Only the size is checked; the values decoded from random bytes mean nothing.
        EXPECT_EQ(decompress(stream.view(), nx, ny).size(), nx * ny) << length;
    }
}

TEST(ModsCompression, FieldSizesAreBoundedByTheStreamAndOneGibibyte)
{
    struct Case {
        std::uint64_t nx, ny, bytes;
        bool fits;
    };
    // The cases pin down the rule: both sizes non-zero, at most one 4 × 4 block per stream bit
    // with partial blocks counted whole, and at most 1 GiB of decoded floats, so 2^28 floats of 4
    // bytes just fit and one more column does not.
    const std::vector<Case> cases = {
        {4, 4, 1, true}, // one block, one bit
        {32, 4, 1, true}, // eight blocks in one byte
        {36, 4, 1, false}, // nine blocks
        {0, 4, 100, false},
        {4, 0, 100, false},
        {3u << 26, 1, 1u << 26, true}, // 768 MiB decoded
        {1u << 28, 1, 1u << 26, true}, // exactly 1 GiB
        {(1u << 28) + 1, 1, 1u << 26, false},
        {UINT32_MAX * 3ull, UINT32_MAX, UINT32_MAX, false}, // nx · ny would wrap 64 bits
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mw::model::fieldFitsStream(c.nx, c.ny, c.bytes), c.fits) << c.nx << "x" << c.ny << " in " << c.bytes;
    }
    // decompress refuses a field that breaks the rule, here nine blocks in one byte, and
    // compressMods refuses five values for a 2 × 3 field.
    EXPECT_THROW((void)decompress(std::string(1, '\0'), 36, 4), std::invalid_argument);
    EXPECT_THROW((void)compressMods(std::vector<float>(5), 2, 3, 0.0001), std::invalid_argument);
}

TEST(DataFileCoding, EncipheredBlockIsAScrambledLengthThenCipherText)
{
    const FaceSecrets& secrets = testDataSecrets();
    const std::string plain = "counts, indices and weights";
    const std::string cipher = mw::model::encryptModel(plain, secrets.dataFiles);
    // The block is followed by "next" so the test can see that reading stops right after the
    // cipher text.
    std::istringstream in(face_testing::scrambledWord(static_cast<std::uint32_t>(cipher.size()), secrets.scrambler) +
                          cipher + "next");
    EXPECT_EQ(mw::model::readEncrypted(in, secrets), plain);
    std::string rest;
    in >> rest;
    EXPECT_EQ(rest, "next");
}

TEST(DataFileCoding, ShortEncipheredBlocksFailToRead)
{
    const FaceSecrets& secrets = testDataSecrets();
    const std::string block = face_testing::encryptedBlock("sixteen bytes!!!", secrets);
    // Cutting the block anywhere, from nothing up to one byte short, must fail with the same read
    // message.
    for (std::size_t length : {std::size_t{0}, std::size_t{3}, std::size_t{4}, block.size() - 1}) {
        std::istringstream in(block.substr(0, length));
        EXPECT_EQ(face_testing::thrownMessage<wn::exceptions::ModelLoadingException>(
                      [&] { mw::model::readEncrypted(in, secrets); }),
                  "failed to read model file")
            << length;
    }
    // A length far beyond the bytes present.
    std::istringstream huge(face_testing::scrambledWord(0xFFFFFFF0u, secrets.scrambler) + "12345678");
    // Only eight bytes follow a length near 2^32, so the read must fail rather than return a short
    // block.
    EXPECT_THROW((void)mw::model::readEncrypted(huge, secrets), wn::exceptions::ModelLoadingException);
}

TEST(DataFileCoding, ModsBlocksThatDecodeToValuesThatAreNotFiniteAreRefused)
{
    const FaceSecrets& secrets = testDataSecrets();
    const std::string stream = face_testing::nonFiniteZfpStream();
    const std::uint64_t nx = face_testing::NON_FINITE_STREAM_NX;
    const std::uint64_t ny = face_testing::NON_FINITE_STREAM_NY;
    const std::vector<float> decoded = face_testing::zfpDecode(stream, nx, ny);
    // Confirms the stream really decodes to a value that is not finite, so the refusal below is
    // due to that value.
    ASSERT_FALSE(std::all_of(decoded.begin(), decoded.end(), [](float v) { return std::isfinite(v); }));

    const std::string cipher = mw::model::encryptModel(stream, secrets.dataFiles);
    const auto word = [&](std::uint64_t value) {
        return face_testing::scrambledWord(static_cast<std::uint32_t>(value), secrets.scrambler);
    };
    // Header words as written here: ny, then nx / 3, then the cipher length, each scrambled,
    // followed by the cipher text.
    std::istringstream in(word(ny) + word(nx / 3) + word(cipher.size()) + cipher);
    // The refusal must carry the invalid-file message, not the read failure one.
    EXPECT_EQ(face_testing::thrownMessage<wn::exceptions::ModelLoadingException>(
                  [&] { mw::model::readModsBlock(in, {static_cast<std::uint32_t>(ny), std::nullopt}, secrets); }),
              "invalid model file");
}

TEST(DataFileCoding, BoundedReadsStopAtTheEndOfTheStream)
{
    std::istringstream in("0123456789");
    std::string out = "x";
    // readExactly appends to out, so the "x" already there is kept.
    EXPECT_TRUE(mw::model::readExactly(in, 4, out));
    EXPECT_EQ(out, "x0123");
    // Asking for 2^40 bytes fails, yet the six bytes left are still appended.
    EXPECT_FALSE(mw::model::readExactly(in, std::uint64_t{1} << 40, out));
    EXPECT_EQ(out, "x0123456789");
}

} // namespace
