// The process-wide onnxruntime state: its C function table and its environment, and the status check
// every call goes through.
#pragma once

#include <onnxruntime_c_api.h>

namespace facenn::onnx::details {

// The function table of API version 10, fetched once; a library without it is an Error.
OrtApi const& onnxRtApi();

// Throws Error with the status's message for a failing (non-null) status; releases the status either way.
void checkStatus(OrtStatus* status);

// The environment, created once (logging level error, identifier "MainEnv", telemetry off) and released
// when the library is unloaded.
class Env {
public:
    static OrtEnv* env();

    ~Env();
    Env(Env const&) = delete;
    Env& operator=(Env const&) = delete;

private:
    Env();
    OrtEnv* handle = nullptr;
};

} // namespace facenn::onnx::details
