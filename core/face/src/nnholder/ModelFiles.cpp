// Enciphered neural-network model files: Blowfish-CBC over the whole file, PKCS #7 padding.
#include "nnholder/NnHolder.h"

#include "logging/Logging.h"
#include "mw/model/ModelCipher.h"

#include <cryptopp/files.h>
#include <cryptopp/filters.h>

namespace nnholder::detail {

std::string loadAndDecryptModel(std::filesystem::path const& file)
{
    return loadAndDecryptModel(file, mw::model::faceSecrets().nnModels);
}

std::string loadAndDecryptModel(std::filesystem::path const& file, mw::model::CipherSecrets const& secrets)
{
    WN_LOG_DEBUG << "loading NN model \"" << file.string() << '"';
    std::string cipher;
    // Crypto++'s file source, so a missing file fails with the cipher library's error as well.
    CryptoPP::FileSource source(file.c_str(), true, new CryptoPP::StringSink(cipher), true);
    return mw::model::decryptModel(cipher, secrets);
}

void encryptModel(std::string const& model, std::filesystem::path const& file)
{
    encryptModel(model, file, mw::model::faceSecrets().nnModels);
}

void encryptModel(std::string const& model, std::filesystem::path const& file,
                  mw::model::CipherSecrets const& secrets)
{
    CryptoPP::StringSource source(mw::model::encryptModel(model, secrets), true,
                                  new CryptoPP::FileSink(file.c_str(), true));
}

} // namespace nnholder::detail
