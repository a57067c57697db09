// The face subsystem's secrets in one place: the scrambler's constants, and the Blowfish keys and IVs
// of the face data files and of the neural-network model files. Each has a built-in default that the
// settings "CorvaneFaceModel" may override; none is ever logged.
#pragma once

#include "wn/utils/Settings.h"

#include <array>
#include <cstdint>

namespace mw::model {

inline constexpr char const* FACE_SECRETS_SETTINGS_NAME = "CorvaneFaceModel";

// Setting keys: the scrambler's numbers are decimal or "0x"-prefixed hexadecimal 32-bit values, the
// keys and IVs hexadecimal texts of exactly 32 and 16 digits.
inline constexpr char const* SCRAMBLER_SEED_KEY = "scrambler-seed";
inline constexpr char const* SCRAMBLER_MULTIPLIER_KEY = "scrambler-multiplier";
inline constexpr char const* SCRAMBLER_ADDEND_KEY = "scrambler-addend";
inline constexpr char const* MODEL_KEY_KEY = "model-key";
inline constexpr char const* MODEL_IV_KEY = "model-iv";
inline constexpr char const* NN_MODEL_KEY_KEY = "nn-model-key";
inline constexpr char const* NN_MODEL_IV_KEY = "nn-model-iv";

using BlowfishKey = std::array<std::uint8_t, 16>;
using BlowfishIv = std::array<std::uint8_t, 8>;

// The 32-bit linear congruential generator behind the byte scrambler.
struct ScramblerConstants {
    std::uint32_t seed = 0;
    std::uint32_t multiplier = 0;
    std::uint32_t addend = 0;

    bool operator==(ScramblerConstants const&) const = default;
};

// Blowfish-CBC with PKCS #7 padding under this key and IV.
struct CipherSecrets {
    BlowfishKey key{};
    BlowfishIv iv{};

    bool operator==(CipherSecrets const&) const = default;
};

struct FaceSecrets {
    ScramblerConstants scrambler;
    CipherSecrets dataFiles; // face-model data files
    CipherSecrets nnModels; // neural-network model files

    bool operator==(FaceSecrets const&) const = default;
};

// The project's built-in values.
FaceSecrets const& defaultFaceSecrets();

// The defaults overridden by the well-formed values among `values`; each malformed value keeps its
// default and logs a warning that names its key only.
FaceSecrets readFaceSecrets(wn::utils::SettingsMap const& values);

// The settings read once per process (thread-safe) and kept unchanged afterwards.
FaceSecrets const& faceSecrets();

} // namespace mw::model
