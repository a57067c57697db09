// Base64 through Crypto++'s encoder with 72-character lines.
#include "wn/utils/Base64.h"

#include <cryptopp/base64.h>
#include <cryptopp/filters.h>

namespace wn::utils {

bool encodeBase64(std::string const& in, std::string& out)
{
    std::string encoded;
    // true asks for line breaks, with 72 characters per line.
    CryptoPP::Base64Encoder encoder(new CryptoPP::StringSink(encoded), true, 72);
    encoder.Put(reinterpret_cast<CryptoPP::byte const*>(in.data()), in.size());
    // MessageEnd flushes the final partial group and its padding into the sink.
    encoder.MessageEnd();
    // Empty input encodes to nothing, so it returns false and leaves out unchanged.
    if (encoded.empty()) {
        return false;
    }
    out = std::move(encoded);
    return true;
}

} // namespace wn::utils
