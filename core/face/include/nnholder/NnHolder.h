// The neural-network models of the face subsystem: their enciphered files and the one landmark detector
// of the process, built from them on first use and kept until the library is unloaded.
#pragma once

#include "facenn/LandmarkDetector.h"
#include "mw/model/Secrets.h"

#include <filesystem>
#include <optional>
#include <string>

namespace nnholder {

using OptionalFolder = std::optional<std::filesystem::path>;

// base / "nn", the base being the given folder or else the library's data folder.
std::filesystem::path nnDirPath(OptionalFolder const& base);
std::filesystem::path facesNnPath(OptionalFolder const& base);
std::filesystem::path landmarksNnPath(OptionalFolder const& base);

// Whether the landmark detector is built. The first call decides for the whole process: later calls,
// also with another folder, answer the same without reading anything. Never throws.
bool preloadNnModels(OptionalFolder const& base = std::nullopt) noexcept;

// The process-wide detector, built from the base's two model files by the first call that succeeds
// (concurrent callers wait for it); a failed build logs a warning, throws, and the next call tries again.
facenn::LandmarkDetector& landmarkDetectorWithInit(OptionalFolder const& base = std::nullopt);

namespace detail {

// The plain model bytes of an enciphered model file (Blowfish-CBC, PKCS #7 padding). Throws Crypto++'s
// exception for a file that cannot be read or deciphered.
std::string loadAndDecryptModel(std::filesystem::path const& file);
std::string loadAndDecryptModel(std::filesystem::path const& file, mw::model::CipherSecrets const& secrets);

// Writes `model` enciphered as loadAndDecryptModel reads it, replacing the file. Throws Crypto++'s
// exception for a file that cannot be written.
void encryptModel(std::string const& model, std::filesystem::path const& file);
void encryptModel(std::string const& model, std::filesystem::path const& file,
                  mw::model::CipherSecrets const& secrets);

} // namespace detail

} // namespace nnholder
