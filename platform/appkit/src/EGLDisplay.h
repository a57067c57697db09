// The one EGL display of the process and the texts of EGL failures.
#pragma once

#include <EGL/egl.h>

#include <string>
#include <string_view>

// Shared by the library's sources only: none of it leaves the library.
#pragma GCC visibility push(hidden)
namespace appkit::egl {

// Mesa's surfaceless display, initialised on first use and never terminated. EGL_NO_DISPLAY when it
// can't be had; `error` (when given) then names the failing EGL call and its error. The outcome of the
// first attempt holds for the whole process.
EGLDisplay processDisplay(std::string* error = nullptr);

// "EGL_BAD_MATCH" and its siblings; "EGL error 0x1234" for a code EGL does not define.
std::string errorName(EGLint code);

// "<call>: <name of eglGetError()>".
std::string failure(std::string_view call);

// Stores `text` in `error` when the caller asked for it.
void report(std::string* error, std::string text);

} // namespace appkit::egl
#pragma GCC visibility pop
