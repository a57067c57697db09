// Blowfish-CBC with PKCS #7 padding over whole byte strings.
#include "mw/model/ModelCipher.h"

#include <cryptopp/blowfish.h>
#include <cryptopp/filters.h>
#include <cryptopp/modes.h>

namespace mw::model {
namespace {

// Runs the whole input through the given mode with the key and IV from the secrets.
// StreamTransformationFilter pads on encryption and strips the padding on decryption. The source
// owns the filter and the filter owns the sink.
template <class Mode>
std::string transform(std::string_view input, CipherSecrets const& secrets)
{
    Mode mode(secrets.key.data(), secrets.key.size(), secrets.iv.data());
    std::string output;
    CryptoPP::StringSource source(reinterpret_cast<CryptoPP::byte const*>(input.data()), input.size(), true,
                                  new CryptoPP::StreamTransformationFilter(mode, new CryptoPP::StringSink(output)));
    return output;
}

} // namespace

// The output is longer than the input by one to eight padding bytes.
std::string encryptModel(std::string_view plain, CipherSecrets const& secrets)
{
    return transform<CryptoPP::CBC_Mode<CryptoPP::Blowfish>::Encryption>(plain, secrets);
}

// Uses the data-file key and IV from faceSecrets.
std::string encryptModel(std::string_view plain)
{
    return encryptModel(plain, faceSecrets().dataFiles);
}

std::string decryptModel(std::string_view cipher, CipherSecrets const& secrets)
{
    return transform<CryptoPP::CBC_Mode<CryptoPP::Blowfish>::Decryption>(cipher, secrets);
}

// Uses the same data-file key and IV as encryptModel.
std::string decryptModel(std::string_view cipher)
{
    return decryptModel(cipher, faceSecrets().dataFiles);
}

} // namespace mw::model
