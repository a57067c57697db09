// Keys of converted face data: SHA-256 over the names and the SHA-256 of the contents of its sources.
#include "ConvertedDataKey.h"

#include <cryptopp/filters.h>
#include <cryptopp/hex.h>
#include <cryptopp/sha.h>

#include <array>
#include <fstream>
#include <system_error>

namespace mw::detail {
namespace {

// Bytes hashed per read.
constexpr std::size_t READ_CHUNK = std::size_t{1} << 20;

// Each field with its length before it, so that no two lists of fields run into the same bytes.
void addField(std::string& text, std::string const& field)
{
    text += std::to_string(field.size());
    text += ':';
    text += field;
}

std::string hexDigest(CryptoPP::SHA256& hash)
{
    std::array<CryptoPP::byte, CryptoPP::SHA256::DIGESTSIZE> digest{};
    hash.Final(digest.data());
    std::string hex;
    CryptoPP::ArraySource(digest.data(), digest.size(), true, new CryptoPP::HexEncoder(new CryptoPP::StringSink(hex)));
    return hex;
}

// The digest of the file's content, read in chunks; "absent" for a path that is no regular file (nothing
// else is read: a pipe or a device could block or never end) or cannot be read to its end.
std::string contentOf(std::filesystem::path const& file)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) {
        return "absent";
    }
    std::ifstream in(file, std::ios::binary);
    std::string chunk(READ_CHUNK, '\0');
    CryptoPP::SHA256 hash;
    while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0) {
        hash.Update(reinterpret_cast<CryptoPP::byte const*>(chunk.data()), static_cast<std::size_t>(in.gcount()));
    }
    if (in.bad() || !in.eof()) {
        return "absent";
    }
    return hexDigest(hash);
}

} // namespace

std::string convertedDataKey(std::vector<std::filesystem::path> const& sources)
{
    std::string text;
    for (std::filesystem::path const& source : sources) {
        addField(text, source.filename().string());
        addField(text, contentOf(source));
    }
    CryptoPP::SHA256 hash;
    hash.Update(reinterpret_cast<CryptoPP::byte const*>(text.data()), text.size());
    return hexDigest(hash).substr(0, CONVERTED_DATA_KEY_DIGITS);
}

} // namespace mw::detail
