// Enciphered neural-network model files.
#include "face_testing/NnModels.h"
#include "face_testing/TempFolder.h"
#include "nnholder/NnHolder.h"

#include <cryptopp/blowfish.h>
#include <cryptopp/cryptlib.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using face_testing::TempFolder;
using mw::model::CipherSecrets;
using nnholder::detail::encryptModel;
using nnholder::detail::loadAndDecryptModel;

// A published Blowfish-CBC known answer.
const CipherSecrets KNOWN_ANSWER_SECRETS{
    .key = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0xF0, 0xE1, 0xD2, 0xC3, 0xB4, 0xA5, 0x96, 0x87},
    .iv = {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10}};
// These are 24 characters, which fill exactly three 8-byte Blowfish blocks.
const std::string KNOWN_ANSWER_PLAIN = "7654321 Now is the time ";
// This is the 24 cipher bytes written as upper-case hex, the same form that toHex produces.
const std::string KNOWN_ANSWER_CIPHER_HEX = "6B77B4D63006DEE605B156E27403979358DEB9E7154616D9";

std::string readBytes(std::filesystem::path const& file)
{
    std::ifstream in(file, std::ios::binary);
    // Binary mode with stream-buffer iterators keeps every byte value, including zero and newline
    // bytes.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(std::filesystem::path const& file, std::string const& bytes)
{
    // The temporary stream is flushed and closed at the end of this statement, before the file is
    // read again.
    std::ofstream(file, std::ios::binary) << bytes;
}

std::string toHex(std::string const& bytes)
{
    static constexpr char DIGITS[] = "0123456789ABCDEF";
    std::string text;
    for (const unsigned char byte : bytes) {
        // The high nibble is written first, so byte 0xAB becomes "AB".
        text += DIGITS[byte >> 4];
        text += DIGITS[byte & 0xF];
    }
    return text;
}

// CBC written out again: the last block deciphered by the bare block cipher, XOR the block before it.
std::string lastPlainBlock(std::string const& cipher, CipherSecrets const& secrets)
{
    // A bare Blowfish block decryptor with no mode lets the test undo the CBC chaining by hand.
    CryptoPP::Blowfish::Decryption block(secrets.key.data(), secrets.key.size());
    const auto* last = reinterpret_cast<CryptoPP::byte const*>(cipher.data() + cipher.size() - 8);
    CryptoPP::byte plain[8];
    block.ProcessBlock(last, plain);
    std::string result(8, '\0');
    for (int i = 0; i < 8; ++i) {
        // In CBC, a block's plain text is its block decryption XOR the previous cipher block.
        result[i] = static_cast<char>(plain[i] ^ static_cast<CryptoPP::byte>(*(last - 8 + i)));
    }
    return result;
}

TEST(NnModelFiles, WholeFileIsBlowfishCbcWithPkcs7Padding)
{
    struct Case {
        std::string plain;
        std::string lastBlock;
    };
    // Plain lengths of 24, 28 and 31 bytes all pad up to 32, with 8, 4 and 1 padding bytes, each
    // byte equal to the padding count.
    const std::vector<Case> cases = {
        {KNOWN_ANSWER_PLAIN, std::string(8, '\x08')}, // whole blocks gain a block of padding
        {KNOWN_ANSWER_PLAIN + "for ", "for \x04\x04\x04\x04"},
        {KNOWN_ANSWER_PLAIN + "1234567", "1234567\x01"},
    };
    TempFolder folder;
    const auto file = folder.path() / "model.dat";
    for (const Case& c : cases) {
        encryptModel(c.plain, file.string(), KNOWN_ANSWER_SECRETS);
        const std::string cipher = readBytes(file);
        // All three cases fill exactly four blocks, the last of which holds the padding.
        ASSERT_EQ(cipher.size(), 32u) << c.plain;
        // The first three cipher blocks depend only on the plain text before them, so they match
        // the known answer whatever follows.
        EXPECT_EQ(toHex(cipher.substr(0, 24)), KNOWN_ANSWER_CIPHER_HEX) << c.plain;
        EXPECT_EQ(lastPlainBlock(cipher, KNOWN_ANSWER_SECRETS), c.lastBlock) << c.plain;
        // The padding is removed on reading, so the plain text comes back at its original length.
        EXPECT_EQ(loadAndDecryptModel(file.string(), KNOWN_ANSWER_SECRETS), c.plain);
    }
}

TEST(NnModelFiles, RoundTripKeepsEveryByte)
{
    TempFolder folder;
    const auto file = folder.path() / "model.dat";
    std::string allBytes;
    // The string holds all 256 byte values, so no value can be dropped or altered unnoticed.
    for (int b = 0; b < 256; ++b) {
        allBytes += static_cast<char>(b);
    }
    for (std::string const& model :
         {std::string(), std::string(1, '\0'), allBytes, face_testing::identityOnnxModel()}) {
        encryptModel(model, file.string(), KNOWN_ANSWER_SECRETS);
        // PKCS #7 always adds 1 to 8 bytes. An empty model gives 8 bytes, and the 65-byte model
        // gives (65/8+1)·8 = 72.
        EXPECT_EQ(readBytes(file).size(), (model.size() / 8 + 1) * 8);
        EXPECT_EQ(loadAndDecryptModel(file.string(), KNOWN_ANSWER_SECRETS), model);
    }
}

TEST(NnModelFiles, DefaultFormsUseTheNeuralNetworkKeyNotTheDataFileKey)
{
    TempFolder folder;
    const auto file = folder.path() / "model.dat";
    const std::string model = face_testing::identityOnnxModel();
    // Without a secrets argument, encryptModel uses a default. The next two lines show it matches
    // the nnModels member of defaultFaceSecrets.
    encryptModel(model, file.string());
    EXPECT_EQ(loadAndDecryptModel(file.string(), mw::model::defaultFaceSecrets().nnModels), model);
    EXPECT_EQ(loadAndDecryptModel(file.string()), model);
    // Deciphering with the data-file secrets ends in the cipher library's exception.
    EXPECT_THROW(loadAndDecryptModel(file.string(), mw::model::defaultFaceSecrets().dataFiles), CryptoPP::Exception);
}

TEST(NnModelFiles, DamagedFilesThrowTheCipherLibrarysError)
{
    TempFolder folder;
    const auto whole = folder.path() / "whole.dat";
    // The identity model is 65 bytes, so this file is 72 bytes, or nine blocks.
    encryptModel(face_testing::identityOnnxModel(), whole.string(), KNOWN_ANSWER_SECRETS);
    const std::string cipher = readBytes(whole);

    struct Case {
        std::string name;
        std::string bytes;
        std::string error;
    };
    // 13 bytes and 0 bytes are both not whole blocks. Dropping the last block leaves 64 bytes
    // whose final block deciphers to model bytes instead of padding.
    const std::vector<Case> cases = {
        {"cut", cipher.substr(0, 13), "StreamTransformationFilter: ciphertext length is not a multiple of block size"},
        {"empty", "", "StreamTransformationFilter: ciphertext length is not a multiple of block size"},
        {"last block dropped", cipher.substr(0, cipher.size() - 8),
         "StreamTransformationFilter: invalid PKCS #7 block padding found"},
    };
    for (const Case& c : cases) {
        const auto file = folder.path() / c.name;
        writeBytes(file, c.bytes);
        try {
            (void)loadAndDecryptModel(file.string(), KNOWN_ANSWER_SECRETS);
            // This line is reached only if loading returned normally.
            ADD_FAILURE() << c.name << " was accepted";
        } catch (CryptoPP::Exception const& error) {
            EXPECT_EQ(std::string(error.what()), c.error) << c.name;
        }
    }
    // A file that does not exist is reported with the same exception type as a damaged one.
    EXPECT_THROW((void)loadAndDecryptModel((folder.path() / "missing.dat").string(), KNOWN_ANSWER_SECRETS),
                 CryptoPP::Exception);
}

} // namespace
