// The onnxruntime function table, the environment and the status check.
#include "facenn/onnx/Runtime.h"

#include "facenn/onnx/Session.h"

#include <memory>

namespace facenn::onnx::details {

namespace {

// The C header may be newer than the library; its table only grows at the end, so version 10's
// entries are laid out as the 1.10 library expects.
constexpr std::uint32_t API_VERSION = 10;

} // namespace

OrtApi const& onnxRtApi()
{
    static OrtApi const* const api = OrtGetApiBase()->GetApi(API_VERSION);
    if (api == nullptr) {
        throw Error("onnxruntime does not provide API version 10");
    }
    return *api;
}

void checkStatus(OrtStatus* status)
{
    if (status == nullptr) {
        return;
    }
    OrtApi const& api = onnxRtApi();
    const std::unique_ptr<OrtStatus, decltype(api.ReleaseStatus)> owned(status, api.ReleaseStatus);
    throw Error(api.GetErrorMessage(status));
}

Env::Env()
{
    OrtApi const& api = onnxRtApi();
    checkStatus(api.CreateEnv(ORT_LOGGING_LEVEL_ERROR, "MainEnv", &handle));
    try {
        checkStatus(api.DisableTelemetryEvents(handle));
    } catch (...) {
        api.ReleaseEnv(handle);
        throw;
    }
}

Env::~Env()
{
    onnxRtApi().ReleaseEnv(handle);
}

OrtEnv* Env::env()
{
    static Env self;
    return self.handle;
}

} // namespace facenn::onnx::details
