// The text form of animated face-model arguments: a header of version and counts, then a time and an
// argument text per key. The reader takes the current form and the older ones.
#include "mw/pt/ModelArgsAnimatedStorage.h"

#include "wn/Exceptions.h"

#include <boost/algorithm/hex.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ios>
#include <istream>
#include <locale>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>

namespace mw::pt {
namespace {

using model::FaceModelArgs;
using model::FaceModelArgsVersion;

// What a header decides: the version, the counts and the layout of the argument texts.
struct Header {
    std::int32_t version = 0;
    std::optional<std::uint64_t> globalCount;
    std::optional<std::uint64_t> patchCount;
    FaceModelArgsVersion layout = FaceModelArgsVersion::LATEST;
};

std::optional<std::uint64_t> readCount(std::istream& in)
{
    std::uint64_t count = 0;
    if (!(in >> count)) {
        return std::nullopt;
    }
    return count;
}

// The leading integer of a token, as std::stoi reads it: its invalid-argument and out-of-range errors
// pass to the caller.
std::int32_t leadingInteger(std::string const& token)
{
    return std::stoi(token);
}

Header readHeader(std::istream& in)
{
    std::string token;
    in >> token;
    Header header;
    if (token == "mf100") {
        return {1, 115, 0, FaceModelArgsVersion::OLD_MF_FORMAT};
    }
    if (token == "mw101") {
        return {1, 18, 0, FaceModelArgsVersion::GLOBAL_ARGS_ONLY};
    }
    if (token.starts_with("compat")) {
        header.version = leadingInteger(token.substr(6));
    } else {
        header.version = leadingInteger(token);
        if (model::isNotLatest(header.version)) {
            header.globalCount = readCount(in);
            header.patchCount = 0;
            header.layout = FaceModelArgsVersion::GLOBAL_ARGS_ONLY;
            return header;
        }
    }
    header.globalCount = readCount(in);
    if (header.globalCount) {
        header.patchCount = readCount(in);
    }
    return header;
}

bool countsFit(std::uint64_t globalCount, std::uint64_t patchCount)
{
    return globalCount <= ModelArgsAnimatedStorage::MAX_ARGS_COUNT &&
        patchCount <= ModelArgsAnimatedStorage::MAX_ARGS_COUNT - globalCount;
}

std::string formatTime(double t)
{
    // The "%.20g" form, whatever the process locale.
    char text[64];
    const auto result = std::to_chars(text, text + sizeof(text), t, std::chars_format::general, 20);
    return std::string(text, result.ptr);
}

} // namespace

void ModelArgsAnimatedStorage::serialize(std::ostream& out, bool braces) const
{
    if (braces) {
        out << '{';
    }
    if (model::isNotLatest(m_version)) {
        out << "compat";
    }
    out << std::to_string(m_version) << ' ' << std::to_string(m_globalArgsCount) << ' '
        << std::to_string(m_patchArgsCount);
    for (auto const& [time, args] : m_keys) {
        out << ' ' << formatTime(time) << ' ';
        args.serialize(out);
    }
    if (braces) {
        out << '}';
    }
    out.precision(20);
}

std::string ModelArgsAnimatedStorage::serialize() const
{
    std::ostringstream out;
    serialize(out, false);
    return std::move(out).str();
}

std::string ModelArgsAnimatedStorage::serialize(FaceModelArgs const& args)
{
    return args.encodeToString();
}

bool ModelArgsAnimatedStorage::deserialize(std::string_view text)
{
    m_keys.clear();
    if (text.empty()) {
        return true;
    }
    const std::size_t split = text.find('|');
    if (split == std::string_view::npos) {
        std::istringstream in{std::string(text)};
        in.imbue(std::locale::classic());
        const Header header = readHeader(in);
        m_version = header.version;
        if (!header.globalCount || !header.patchCount || !countsFit(*header.globalCount, *header.patchCount)) {
            return false;
        }
        m_globalArgsCount = *header.globalCount;
        m_patchArgsCount = *header.patchCount;
        const std::uint64_t valuesPerKey = m_globalArgsCount + m_patchArgsCount;
        // Older layouts may store fewer values than the header counts (the rest read as zero), so a key's
        // token does not bound its size. The keys together hold at most one value per character of the
        // text, which every written text meets many times over: a header claiming millions of values over
        // a short text ends the reading before they are sized.
        const std::uint64_t valuesBudget = text.size();
        std::uint64_t valuesHeld = 0;
        while (true) {
            double time = 0.0;
            if (header.layout != FaceModelArgsVersion::OLD_MF_FORMAT && !(in >> time)) {
                return true;
            }
            const std::optional<std::string> token = FaceModelArgs::readEncodedToken(in, header.layout);
            if (!token) {
                return true; // the text is used up, or the next token is not an argument text
            }
            if (valuesPerKey > valuesBudget - valuesHeld) {
                return false;
            }
            FaceModelArgs args = FaceModelArgs::zero(m_globalArgsCount, m_patchArgsCount);
            if (!FaceModelArgs::fromEncodedString(*token, header.layout, args)) {
                time = 0.0;
                args = FaceModelArgs::empty();
            }
            if (args.globalArgsCount() != m_globalArgsCount || args.patchArgsCount() != m_patchArgsCount) {
                return false;
            }
            if (m_keys.emplace(time, std::move(args)).second) {
                valuesHeld += valuesPerKey;
            }
        }
    }

    // An older form: the global arguments before the "|", the patch arguments, as global arguments of a
    // storage of their own, after it.
    const std::string_view globalText = text.substr(0, split);
    const std::string_view patchText = text.substr(split + 1);
    if (globalText.empty()) {
        return false;
    }
    // Each part is read as a whole text of its own.
    ModelArgsAnimatedStorage global(0, 0, 0);
    const bool globalRead = global.deserialize(globalText);
    m_version = global.version();
    m_globalArgsCount = global.globalArgsCount();
    if (patchText.empty() || patchText.find('|') != std::string_view::npos) {
        return false;
    }
    ModelArgsAnimatedStorage patch(0, 0, 0);
    const bool patchRead = patch.deserialize(patchText);
    m_patchArgsCount = patch.globalArgsCount();
    if (!globalRead || !patchRead || global.version() != patch.version()) {
        return false;
    }
    for (auto const& [time, args] : global.keys()) {
        const auto patchKey = patch.keys().find(time);
        const FaceModelArgs patchArgs = patchKey == patch.keys().end() ? FaceModelArgs() : patchKey->second;
        m_keys.emplace(time, FaceModelArgs(args.global(), patchArgs.global()));
    }
    return true;
}

bool ModelArgsAnimatedStorage::deserializeStored(std::string_view text, ArgumentLimits limits)
{
    // Read aside: a refused text leaves this storage as it was.
    ModelArgsAnimatedStorage read(m_globalArgsCount, m_patchArgsCount, m_version);
    bool whole = false;
    try {
        whole = read.deserialize(text);
    } catch (boost::algorithm::hex_decode_error const&) {
        throw wn::exceptions::SerializationException(0, "an argument text is not hex digits");
    } catch (std::invalid_argument const&) {
        throw wn::exceptions::SerializationException(0, "an argument text's header is not a number");
    } catch (std::out_of_range const&) {
        throw wn::exceptions::SerializationException(0, "an argument text's header is out of range");
    }
    if (!read.withinLimits(limits)) {
        throw wn::exceptions::SerializationException(0, "an argument text holds a value out of range");
    }
    *this = std::move(read);
    return whole;
}

} // namespace mw::pt
