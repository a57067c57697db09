// Keys of converted face data: SHA-256 over the folder and the status of its sources.
#include "ConvertedDataKey.h"

#include <cryptopp/filters.h>
#include <cryptopp/hex.h>
#include <cryptopp/sha.h>

#include <chrono>
#include <cstdint>
#include <system_error>

namespace mw::detail {
namespace {

// Each field with its length before it, so that no two lists of fields run into the same bytes.
void addField(std::string& text, std::string const& field)
{
    text += std::to_string(field.size());
    text += ':';
    text += field;
}

std::string statusOf(std::filesystem::path const& file)
{
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (error) {
        return "absent";
    }
    const auto written = std::filesystem::last_write_time(file, error);
    if (error) {
        return "absent";
    }
    return std::to_string(size) + " " + std::to_string(written.time_since_epoch().count());
}

} // namespace

std::string convertedDataKey(std::filesystem::path const& folder, std::vector<std::filesystem::path> const& sources)
{
    std::error_code error;
    std::filesystem::path canonical = std::filesystem::weakly_canonical(folder, error);
    if (error) {
        canonical = std::filesystem::absolute(folder, error);
    }
    // "data", "data/" and "data/." are one folder.
    canonical = canonical.lexically_normal();
    if (canonical.has_relative_path() && !canonical.has_filename()) {
        canonical = canonical.parent_path();
    }
    std::string text;
    addField(text, canonical.string());
    for (std::filesystem::path const& source : sources) {
        addField(text, source.filename().string());
        addField(text, statusOf(source));
    }
    std::string key;
    CryptoPP::SHA256 hash;
    CryptoPP::StringSource digest(text, true,
                                  new CryptoPP::HashFilter(hash, new CryptoPP::HexEncoder(new CryptoPP::StringSink(key))));
    return key.substr(0, 32);
}

} // namespace mw::detail
