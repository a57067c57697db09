/* The last error of the calling thread, the library's version texts and its log-line handler.

   A function that fails records the kind and text of the failure as the calling thread's last error
   and returns its neutral value (null, -1, the largest unsigned value, NaN, the identity matrix, ...).
   A success leaves an earlier failure in place, so read wn_getLastError right after each call. */
#ifndef CORVANE_WN_ERRORS_H
#define CORVANE_WN_ERRORS_H

#include "corvane/wn_common.h"

WN_EXTERN_C_BEGIN

typedef enum wn_ErrorType {
    wn_ErrorType_None = 0,
    wn_ErrorType_Uknown = 1,
    wn_ErrorType_AbsentGeo = 2,
    wn_ErrorType_MienWatchGeoInput = 3,
    wn_ErrorType_FACSLoading = 4,
    wn_ErrorType_ModelLoading = 5,
    wn_ErrorType_NotImplemented = 6,
    wn_ErrorType_PrecalcLoading = 8,
    wn_ErrorType_PrecalcOpenFile = 9,
    wn_ErrorType_MissingData = 11,
    wn_ErrorType_PrecalcComputation = 12
} wn_ErrorType;

/* The kind of the calling thread's last failure, which is then reset to wn_ErrorType_None. */
WN_API wn_ErrorType wn_getLastError(void) WN_NOEXCEPT;

/* The text of the calling thread's last failure; empty (never null) before the first one. Reading
   resets nothing. A _deserialize that answers 0 writes here why the text was not read ("The state text
   was not read: " and the reason) and sets no kind. Valid until the next failure or unread state text on
   this thread; copy it at once. */
WN_API const char* wn_getLastErrorMessage(void) WN_NOEXCEPT;

/* The library's version, "major.minor.patch"; the same library-owned text on every call. */
WN_API const char* wn_versionString(void) WN_NOEXCEPT;

/* When the library was built; library-owned. */
WN_API const char* wn_buildTimestampString(void) WN_NOEXCEPT;

/* From now on every log record the library writes is passed to `handler` as one line
   ("[date time.ms][SEVERITY][thread] message\n"), with `userData` as first argument, on the thread
   that writes the record, possibly on several threads at once. The line lives only for the call.
   Only the first call installs a handler; a null handler fails (kind 1) and installs nothing. */
WN_API void wn_initLoggingWithHandlerAppender(void (*handler)(void* userData, const char* line),
                                              void* userData) WN_NOEXCEPT;

WN_EXTERN_C_END

#endif
