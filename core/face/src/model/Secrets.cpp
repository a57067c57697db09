// The face subsystem's secrets: built-in defaults, overridden by the settings "CorvaneFaceModel".
#include "mw/model/Secrets.h"

#include "logging/Logging.h"

#include <charconv>
#include <optional>
#include <string>
#include <string_view>

namespace mw::model {

namespace {

// Full-period constants (multiplier 1 mod 4, odd addend), so the scrambler never cycles early.
constexpr FaceSecrets DEFAULT_SECRETS{
    .scrambler = {.seed = 0x1C8D16A0u, .multiplier = 22695477u, .addend = 1u},
    .dataFiles = {.key = {0x68, 0x2a, 0xea, 0xd9, 0x27, 0xe1, 0x5a, 0xc4, 0x93, 0xd8, 0x07, 0xac, 0x91, 0xa8, 0x57,
                          0x91},
                  .iv = {0x92, 0x50, 0x63, 0x13, 0xbd, 0x40, 0x65, 0x5e}},
    .nnModels = {.key = {0x87, 0xa0, 0xc4, 0xa9, 0x09, 0xf9, 0xc0, 0xcb, 0xa6, 0xc5, 0x56, 0xab, 0xeb, 0xa2, 0x7d,
                         0x93},
                 .iv = {0x86, 0x8a, 0xb1, 0x8e, 0xe0, 0x2a, 0x32, 0xc8}},
};

// The whole text must be one unsigned number: decimal, or hexadecimal after "0x".
std::optional<std::uint32_t> parseNumber(std::string_view text)
{
    // The "0x" prefix only selects base 16. Text that is empty after the prefix, has trailing
    // characters, carries a sign, or exceeds 32 bits is rejected. For example, "0x1F" gives 31,
    // and "12a" gives nothing.
    int base = 10;
    if (text.starts_with("0x") || text.starts_with("0X")) {
        text.remove_prefix(2);
        base = 16;
    }
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// Exactly two hexadecimal digits per byte, either case.
template <std::size_t N>
std::optional<std::array<std::uint8_t, N>> parseHexBytes(std::string_view text)
{
    // A 16-byte key needs exactly 32 characters and an 8-byte IV exactly 16. Any non-hexadecimal
    // pair rejects the whole text.
    if (text.size() != 2 * N) {
        return std::nullopt;
    }
    std::array<std::uint8_t, N> bytes{};
    for (std::size_t i = 0; i < N; ++i) {
        char const* first = text.data() + 2 * i;
        const auto [end, error] = std::from_chars(first, first + 2, bytes[i], 16);
        if (error != std::errc{} || end != first + 2) {
            return std::nullopt;
        }
    }
    return bytes;
}

template <class Value, class Parse>
void overrideFromSettings(wn::utils::SettingsMap const& values, char const* key, Value& target, Parse parse)
{
    // An absent key keeps the default silently; a malformed value keeps it with a warning.
    const auto found = values.find(key);
    if (found == values.end()) {
        return;
    }
    if (const auto parsed = parse(found->second)) {
        target = *parsed;
    } else {
        // The value itself may be a mistyped secret: only the key is named.
        WN_LOG_WARN << "The face-model setting \"" << key << "\" is malformed; its default is used";
    }
}

} // namespace

// Gives the built-in values only, never the settings overrides.
FaceSecrets const& defaultFaceSecrets()
{
    return DEFAULT_SECRETS;
}

FaceSecrets readFaceSecrets(wn::utils::SettingsMap const& values)
{
    // Each setting overrides its field independently, so the settings may change any subset and
    // the rest keep their defaults.
    FaceSecrets secrets = DEFAULT_SECRETS;
    overrideFromSettings(values, SCRAMBLER_SEED_KEY, secrets.scrambler.seed, parseNumber);
    overrideFromSettings(values, SCRAMBLER_MULTIPLIER_KEY, secrets.scrambler.multiplier, parseNumber);
    overrideFromSettings(values, SCRAMBLER_ADDEND_KEY, secrets.scrambler.addend, parseNumber);
    overrideFromSettings(values, MODEL_KEY_KEY, secrets.dataFiles.key, parseHexBytes<16>);
    overrideFromSettings(values, MODEL_IV_KEY, secrets.dataFiles.iv, parseHexBytes<8>);
    overrideFromSettings(values, NN_MODEL_KEY_KEY, secrets.nnModels.key, parseHexBytes<16>);
    overrideFromSettings(values, NN_MODEL_IV_KEY, secrets.nnModels.iv, parseHexBytes<8>);
    return secrets;
}

FaceSecrets const& faceSecrets()
{
    // The settings are read once, on the first call; C++ initialises this static once even under
    // concurrent calls. Later changes to the settings are not seen by this process.
    static const FaceSecrets secrets =
        readFaceSecrets(wn::utils::loadSettings(FACE_SECRETS_SETTINGS_NAME, wn::utils::SettingsAccess::OWNER_ONLY));
    return secrets;
}

} // namespace mw::model
