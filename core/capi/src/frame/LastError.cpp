// The calling thread's last error and the exception kinds it records.
#include "frame/Frame.h"

#include "wn/Exceptions.h"
#include "wn/precalc/Exceptions.h"

#include <exception>
#include <string>

namespace wn::c::detail {

namespace {
// Each thread has its own copy, which stays None until a failure is recorded on that thread.
thread_local wn_ErrorType ERROR_TYPE = wn_ErrorType_None;
// The pointer answered by wn_getLastErrorMessage stays valid until the next text is written on the
// same thread.
thread_local std::string ERROR_MESSAGE;
} // namespace

void setLastError(wn_ErrorType kind, std::string_view text) noexcept
{
    ERROR_TYPE = kind;
    // The kind is written first, so if storing the text fails, the failure is still reported.
    setLastErrorText(text);
}

void setLastErrorText(std::string_view text) noexcept
{
    try {
        ERROR_MESSAGE.assign(text);
    } catch (...) {
        // Out of memory for the text: the kind alone still reports a failure.
        ERROR_MESSAGE.clear();
    }
}

void recordCurrentException() noexcept
{
    try {
        // Rethrows the exception in flight so the handlers below can sort it by type. Order
        // matters: MissingDataException must come before PrecalcLoadingException, or the base
        // class would catch it first.
        throw;
    } catch (exceptions::AbsentGeoException const& e) {
        setLastError(wn_ErrorType_AbsentGeo, e.what());
    } catch (exceptions::MienWatchGeoInputException const& e) {
        setLastError(wn_ErrorType_MienWatchGeoInput, e.what());
    } catch (exceptions::FacsLoadingException const& e) {
        setLastError(wn_ErrorType_FACSLoading, e.what());
    } catch (exceptions::ModelLoadingException const& e) {
        setLastError(wn_ErrorType_ModelLoading, e.what());
    } catch (exceptions::NotImplementedException const& e) {
        setLastError(wn_ErrorType_NotImplemented, e.what());
    } catch (precalc::PrecalcOpenFileException const& e) {
        setLastError(wn_ErrorType_PrecalcOpenFile, e.what());
    } catch (precalc::MissingDataException const& e) {
        setLastError(wn_ErrorType_MissingData, e.what());
    } catch (precalc::PrecalcLoadingException const& e) {
        setLastError(wn_ErrorType_PrecalcLoading, e.what());
    } catch (precalc::PrecalcComputationException const& e) {
        setLastError(wn_ErrorType_PrecalcComputation, e.what());
    } catch (std::exception const& e) {
        // Invalid handles, null arguments, missing callbacks, non-finite answers and refused
        // deletions of a running job all arrive here as kind 1.
        setLastError(wn_ErrorType_Uknown, e.what());
    } catch (...) {
        setLastError(wn_ErrorType_Uknown, {});
    }
}

} // namespace wn::c::detail

extern "C" {

WN_API wn_ErrorType wn_getLastError(void) noexcept
{
    // Reading the kind resets it to None, so a second call answers None; the text is kept.
    return std::exchange(wn::c::detail::ERROR_TYPE, wn_ErrorType_None);
}

WN_API const char* wn_getLastErrorMessage(void) noexcept
{
    // Reading the kind does not clear the text. The text is whatever was last written on this
    // thread, including by setLastErrorText.
    return wn::c::detail::ERROR_MESSAGE.c_str();
}

} // extern "C"
