// onnxruntime sessions built from model bytes in memory; every handle has one owner.
#pragma once

#include <stdexcept>
#include <string>

struct OrtSession;
struct OrtSessionOptions;

namespace facenn::onnx {

// A failing onnxruntime call; the text is onnxruntime's own message.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace details {

// Whether onnxruntime is used in this process: false when CORVANE_DO_NOT_USE_ONNX is present, even
// empty. Decided on the first call (thread-safe).
bool onnxruntimeAvailable();

// Default session options.
class SessionOptions {
public:
    SessionOptions();
    ~SessionOptions();
    SessionOptions(SessionOptions const&) = delete;
    SessionOptions& operator=(SessionOptions const&) = delete;

    OrtSessionOptions* get() const { return handle; }

private:
    OrtSessionOptions* handle = nullptr;
    void (*release)(OrtSessionOptions*) = nullptr;
};

} // namespace details

// An inference session over a whole ONNX model given as bytes, in the process-wide environment.
class Session {
public:
    explicit Session(std::string const& modelBytes);
    ~Session();
    Session(Session const&) = delete;
    Session& operator=(Session const&) = delete;

private:
    // Declared first: the session is released before its options.
    details::SessionOptions options;
    OrtSession* session = nullptr;
};

} // namespace facenn::onnx
