// The GL call logger and the texts of call outcomes.
#include "opengl/CheckedCall.h"

#include "log/ExceptionText.h"

#include <charconv>
#include <cstdint>
#include <exception>

namespace opengl {

// One logger shared by all checked GL calls, made on first use; as a function-local static, its
// initialisation runs once even if first calls race.
const logging::Logger& glLogger()
{
    static const logging::Logger logger = logging::Logger::withTag("io.corvane.opengl.GL.Companion");
    return logger;
}

std::string pointerText(const void* pointer)
{
    if (!pointer) {
        return "null";
    }
    char digits[2 * sizeof(std::uintptr_t)];
    // Hex digits without leading zeros; two digits per byte is the most a uintptr_t needs. Address
    // 4096 gives "0x1000".
    const auto end = std::to_chars(digits, digits + sizeof digits, reinterpret_cast<std::uintptr_t>(pointer), 16).ptr;
    return "0x" + std::string(digits, end);
}

namespace detail {

void logFailedCall(const std::string& callText)
{
    // Captures the failure now being handled, so this belongs inside a catch block.
    const std::exception_ptr failure = std::current_exception();
    glLogger().error([&] { return callText + " throws " + logging::exceptionText(failure); });
}

} // namespace detail

} // namespace opengl
