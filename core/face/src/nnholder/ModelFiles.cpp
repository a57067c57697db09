// Enciphered neural-network model files: Blowfish-CBC over the whole file, PKCS #7 padding.
#include "nnholder/NnHolder.h"

#include "logging/Logging.h"

#include <cryptopp/blowfish.h>
#include <cryptopp/files.h>
#include <cryptopp/filters.h>
#include <cryptopp/modes.h>

namespace nnholder::detail {

std::string loadAndDecryptModel(boost::filesystem::path const& file)
{
    return loadAndDecryptModel(file, mw::model::faceSecrets().nnModels);
}

std::string loadAndDecryptModel(boost::filesystem::path const& file, mw::model::CipherSecrets const& secrets)
{
    WN_LOG_DEBUG << "loading NN model \"" << file.string() << '"';
    CryptoPP::CBC_Mode<CryptoPP::Blowfish>::Decryption decryption(secrets.key.data(), secrets.key.size(),
                                                                  secrets.iv.data());
    std::string model;
    CryptoPP::FileSource source(file.c_str(), true,
                                new CryptoPP::StreamTransformationFilter(decryption, new CryptoPP::StringSink(model)),
                                true);
    return model;
}

void encryptModel(std::string const& model, boost::filesystem::path const& file)
{
    encryptModel(model, file, mw::model::faceSecrets().nnModels);
}

void encryptModel(std::string const& model, boost::filesystem::path const& file,
                  mw::model::CipherSecrets const& secrets)
{
    CryptoPP::CBC_Mode<CryptoPP::Blowfish>::Encryption encryption(secrets.key.data(), secrets.key.size(),
                                                                  secrets.iv.data());
    CryptoPP::StringSource source(
        model, true, new CryptoPP::StreamTransformationFilter(encryption, new CryptoPP::FileSink(file.c_str(), true)));
}

} // namespace nnholder::detail
