// The cipher of the face-model data files and of the neural-network model files: Blowfish in CBC mode
// with PKCS #7 padding to whole 8-byte blocks.
#pragma once

#include "mw/model/Secrets.h"

#include <string>
#include <string_view>

namespace mw::model {

std::string encryptModel(std::string_view plain, CipherSecrets const& secrets);
// Under the data-file key and IV of the process's secrets.
std::string encryptModel(std::string_view plain);

// Throws Crypto++'s exception for a cipher text that is not whole blocks or whose padding is invalid
// (a damaged text or another key).
std::string decryptModel(std::string_view cipher, CipherSecrets const& secrets);
std::string decryptModel(std::string_view cipher);

} // namespace mw::model
