// Face-model arguments keyed on a time axis, interpolated linearly between keys and held beyond the
// first and last key, with the text form in which both face products store them.
#pragma once

#include "mw/model/FaceModelArgs.h"

#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>
#include <string_view>

namespace mw::pt {

// The largest magnitude a stored global and a stored patch argument may have.
struct ArgumentLimits {
    double global;
    double patch;
};

// Whether every argument is finite and within `limits`.
bool withinLimits(model::FaceModelArgs const& args, ArgumentLimits limits);

class ModelArgsAnimatedStorage {
public:
    // Header counts whose sum exceeds this end a reading with false before anything is sized.
    static constexpr std::uint64_t MAX_ARGS_COUNT = std::uint64_t{1} << 24;

    ModelArgsAnimatedStorage(std::uint64_t globalArgsCount, std::uint64_t patchArgsCount, std::int32_t version);

    std::uint64_t globalArgsCount() const { return m_globalArgsCount; }
    std::uint64_t patchArgsCount() const { return m_patchArgsCount; }
    std::int32_t version() const { return m_version; }
    bool empty() const { return m_keys.empty(); }
    std::map<double, model::FaceModelArgs> const& keys() const { return m_keys; }

    // The key at t; else zero arguments of the storage's counts when there is no key; else the nearest
    // key outside the keyed span; else the blend of the two keys around t.
    model::FaceModelArgs modelArgsAt(double t) const;
    model::FaceModelArgs modelArgs() const { return modelArgsAt(0.0); }

    void setModelArgsAt(double t, model::FaceModelArgs const& args);
    void setModelArgs(model::FaceModelArgs const& args) { setModelArgsAt(0.0, args); }
    // Makes the arguments in force at t a key (a key already there stays as it is).
    void setKeyAt(double t);

    std::size_t removeKeyAt(double t);
    // Every key with from <= time <= to; nothing when from > to.
    void removeKeys(double from, double to);
    // after: every key with time >= t; otherwise every key with time <= t.
    void removeKeys(double t, bool after);
    void clear() { m_keys.clear(); }
    // Whether the arguments of every key are within `limits` (mw::pt::withinLimits).
    bool withinLimits(ArgumentLimits limits) const;

    // The header (version, counts), then each key's time and argument text, separated by single spaces
    // with nothing after the last token; the stream keeps precision 20 afterwards.
    void serialize(std::ostream& out, bool braces) const;
    std::string serialize() const;
    static std::string serialize(model::FaceModelArgs const& args);

    // Replaces version, counts and keys by those of the text (any of the stored forms). False for a text
    // that does not fit its own header; what was read before stays. Integer parsing errors of the header
    // and the hex decoder's error pass.
    bool deserialize(std::string_view text);
    // As deserialize, for a text stored inside a project state: a header number or an argument text
    // that does not decode, or an argument that is not finite or lies beyond `limits`, throws
    // wn::exceptions::SerializationException and leaves the storage as it was, so the state is refused
    // as malformed like any other field, instead of the decoders' own errors.
    bool deserializeStored(std::string_view text, ArgumentLimits limits);

private:
    std::uint64_t m_globalArgsCount;
    std::uint64_t m_patchArgsCount;
    std::int32_t m_version;
    std::map<double, model::FaceModelArgs> m_keys;
};

} // namespace mw::pt
