// The library's version texts and the installation of the host's log-line handler.
#include "frame/Frame.h"

#include "logging/Logging.h"
#include "wn/Version.h"

#include <cxxabi.h>

#include <stdexcept>
#include <string>

using namespace wn::c::detail;

extern "C" {

WN_API const char* wn_versionString(void) noexcept
{
    return guarded<const char*>([] {
        static const std::string text = wn::versionString();
        return text.c_str();
    });
}

WN_API const char* wn_buildTimestampString(void) noexcept
{
    return wn::buildTimestampStringCStr();
}

WN_API void wn_initLoggingWithHandlerAppender(void (*handler)(void* userData, const char* line),
                                              void* userData) noexcept
{
    guarded<void>([&] {
        if (handler == nullptr)
            throw std::invalid_argument("The log handler must not be null.");
        wn::initLoggingWithHandlerAppender([handler, userData](std::string const& line) {
            // A handler that throws (a C++ host) loses its line; nothing unwinds into the logger.
            try {
                handler(userData, line.c_str());
            } catch (abi::__forced_unwind&) {
                throw;
            } catch (...) {}
        });
    });
}

} // extern "C"
