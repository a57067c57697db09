// The text form of face-model arguments: little-endian counts and values, scrambled, in hex digits.
#include "mw/model/FaceModelArgs.h"

#include "mw/model/Scrambler.h"
#include "wn/Exceptions.h"

#include <boost/algorithm/hex.hpp>

#include <algorithm>
#include <bit>
#include <istream>
#include <iterator>
#include <ostream>

namespace mw::model {
namespace {

// The LATEST text starts with two 8-byte counts, global then patch, and each value after them
// takes 8 bytes.
constexpr std::size_t COUNTS_BYTES = 16;
constexpr std::size_t VALUE_BYTES = 8;

// Writes the lowest byte first, so 0x0102 becomes 02 01 followed by six zero bytes.
void appendLittleEndian(std::vector<std::uint8_t>& bytes, std::uint64_t value)
{
    for (int b = 0; b < 8; ++b) {
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * b)));
    }
}

// Reverses appendLittleEndian; the caller must supply at least 8 readable bytes.
std::uint64_t readLittleEndian(std::uint8_t const* bytes)
{
    std::uint64_t value = 0;
    for (int b = 0; b < 8; ++b) {
        value |= std::uint64_t{bytes[b]} << (8 * b);
    }
    return value;
}

// Guards both the parser and the token reader: any other enum value fails WN_CHECK_ARGUMENT
// instead of being read as some format.
bool isKnownVersion(FaceModelArgsVersion version)
{
    return version == FaceModelArgsVersion::OLD_MF_FORMAT || version == FaceModelArgsVersion::GLOBAL_ARGS_ONLY ||
        version == FaceModelArgsVersion::LATEST;
}

} // namespace

bool isNotLatest(std::int32_t faceModelVersion)
{
    return faceModelVersion < 233;
}

bool isOldMFFormat(FaceModelArgsVersion version)
{
    return version == FaceModelArgsVersion::OLD_MF_FORMAT;
}

// Uses the scrambler constants held by faceSecrets.
std::string FaceModelArgs::encodeToString() const
{
    return encodeToString(faceSecrets().scrambler);
}

// Always writes the LATEST layout: with globalCount 2, patchCount 3 and five values, the 56 bytes
// are scrambled in place and become 112 hex digits.
std::string FaceModelArgs::encodeToString(ScramblerConstants const& scrambler) const
{
    std::vector<std::uint8_t> bytes;
    bytes.reserve(COUNTS_BYTES + VALUE_BYTES * values.size());
    appendLittleEndian(bytes, globalCount);
    appendLittleEndian(bytes, patchCount);
    for (const double value : values) {
        // bit_cast keeps the exact bits of each double, so a value reads back unchanged.
        appendLittleEndian(bytes, std::bit_cast<std::uint64_t>(value));
    }
    encodeModel(bytes.data(), bytes.size(), scrambler);

    std::string text;
    text.reserve(2 * bytes.size());
    boost::algorithm::hex(bytes.begin(), bytes.end(), std::back_inserter(text));
    return text;
}

bool FaceModelArgs::fromEncodedString(std::string_view text, FaceModelArgsVersion version, FaceModelArgs& target)
{
    return fromEncodedString(text, version, target, faceSecrets().scrambler);
}

bool FaceModelArgs::fromEncodedString(std::string_view text, FaceModelArgsVersion version, FaceModelArgs& target,
                                      ScramblerConstants const& scrambler)
{
    WN_CHECK_ARGUMENT(isKnownVersion(version));
    // An odd length would leave unhex a half byte short; a character that is not a hex digit still
    // makes boost unhex throw.
    if (text.size() < 2 || text.size() % 2 != 0) {
        return false;
    }
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 2);
    boost::algorithm::unhex(text.begin(), text.end(), std::back_inserter(bytes));
    // The same encodeModel call that the writer made before hexing runs over the raw bytes before
    // any count is read.
    encodeModel(bytes.data(), bytes.size(), scrambler);

    std::uint8_t const* valueBytes = bytes.data();
    std::size_t count = 0;
    if (version == FaceModelArgsVersion::LATEST) {
        if (bytes.size() < COUNTS_BYTES) {
            return false;
        }
        const std::uint64_t global = readLittleEndian(bytes.data());
        const std::uint64_t patch = readLittleEndian(bytes.data() + 8);
        // Counts first: once they equal the target's, the size sum below cannot wrap.
        if (global != target.globalCount || patch != target.patchCount ||
            bytes.size() != COUNTS_BYTES + VALUE_BYTES * (global + patch)) {
            return false;
        }
        valueBytes += COUNTS_BYTES;
        // Values are copied up to the target's own size; the check above has already tied the byte
        // length to the stored counts.
        count = target.values.size();
    } else {
        // Raw values without counts: a longer text than the target fills what fits, so old texts load.
        count = std::min<std::size_t>(bytes.size() / VALUE_BYTES, target.values.size());
    }
    for (std::size_t i = 0; i < count; ++i) {
        // Each value starts 8 bytes after the previous one; bit_cast turns the stored bits back
        // into a double.
        target.values[i] = std::bit_cast<double>(readLittleEndian(valueBytes + VALUE_BYTES * i));
    }
    // In the older layouts, target values past count keep whatever they held before.
    return true;
}

void FaceModelArgs::serialize(std::ostream& out) const
{
    serialize(out, faceSecrets().scrambler);
}

void FaceModelArgs::serialize(std::ostream& out, ScramblerConstants const& scrambler) const
{
    out << encodeToString(scrambler);
}

bool FaceModelArgs::deserialize(std::istream& in, FaceModelArgsVersion version, FaceModelArgs& target)
{
    return deserialize(in, version, target, faceSecrets().scrambler);
}

bool FaceModelArgs::deserialize(std::istream& in, FaceModelArgsVersion version, FaceModelArgs& target,
                                ScramblerConstants const& scrambler)
{
    // Parsing runs only when a token was read, so a failed read returns false without touching the
    // target.
    const std::optional<std::string> token = readEncodedToken(in, version);
    return token && fromEncodedString(*token, version, target, scrambler);
}

std::optional<std::string> FaceModelArgs::readEncodedToken(std::istream& in, FaceModelArgsVersion version)
{
    WN_CHECK_ARGUMENT(isKnownVersion(version));
    if (isOldMFFormat(version)) {
        std::uint64_t storedCount = 0; // not needed: the target is sized by the caller
        in >> storedCount;
    }
    std::string token;
    in >> token;
    // An exhausted stream, or an unreadable count in OLD_MF_FORMAT, leaves the stream failed, so
    // no token is returned.
    if (in.fail() || in.bad()) {
        return std::nullopt;
    }
    return token;
}

} // namespace mw::model
