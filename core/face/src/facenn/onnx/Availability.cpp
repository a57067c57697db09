// Whether this process uses onnxruntime at all: the environment can switch it off.
#include "facenn/onnx/Session.h"

#include "logging/Logging.h"
#include "wn/utils/Environment.h"

#include <string>

namespace facenn::onnx::details {

namespace {

constexpr char const* DO_NOT_USE_ONNX_VARIABLE = "CORVANE_DO_NOT_USE_ONNX";

bool decideAvailability()
{
    WN_LOG_DEBUG << "checking onnxruntime";
    std::string ignored;
    if (wn::utils::readEnvVar(DO_NOT_USE_ONNX_VARIABLE, ignored)) {
        WN_LOG_DEBUG << "onnxruntime available, but won't be used. " << DO_NOT_USE_ONNX_VARIABLE << " is set";
        return false;
    }
    WN_LOG_DEBUG << "onnxruntime available and will be used";
    return true;
}

} // namespace

bool onnxruntimeAvailable()
{
    static const bool RESULT = decideAvailability();
    return RESULT;
}

} // namespace facenn::onnx::details
