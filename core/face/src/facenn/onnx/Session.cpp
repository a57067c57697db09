// Session options and sessions, each releasing its own handle.
#include "facenn/onnx/Session.h"

#include "facenn/onnx/Runtime.h"

namespace facenn::onnx {

namespace details {

// The status from CreateSessionOptions goes through checkStatus, which throws on failure, so
// `release` is stored only after a handle has been created.
SessionOptions::SessionOptions()
{
    OrtApi const& api = onnxRtApi();
    checkStatus(api.CreateSessionOptions(&handle));
    release = api.ReleaseSessionOptions;
}

SessionOptions::~SessionOptions()
{
    if (handle != nullptr) {
        release(handle);
    }
}

} // namespace details

// The model comes as bytes in memory, not as a path. Every session is created in the one
// environment returned by Env::env, which is built on the first call.
Session::Session(std::string const& modelBytes)
{
    OrtApi const& api = details::onnxRtApi();
    details::checkStatus(
        api.CreateSessionFromArray(details::Env::env(), modelBytes.data(), modelBytes.size(), options.get(), &session));
}

Session::~Session()
{
    // The session handle is released through the same API table that created it.
    if (session != nullptr) {
        details::onnxRtApi().ReleaseSession(session);
    }
}

} // namespace facenn::onnx
