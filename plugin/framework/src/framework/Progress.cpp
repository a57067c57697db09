// The progress dialog.
#include "framework/Progress.h"

#include "ae/HostErrors.h"
#include "ae/aegp/HostCall.h"
#include "utils/TextHash.h"

namespace framework {

// The lifetime receives a creating lambda and a disposing lambda for the dialog; the disposer
// captures the suite pointer by value, so it does not reach back into this object.
Progress::Progress(const ae::SuitesProvider& suites, const utils::Lifetime& lifetime, std::string_view title,
                   std::string_view cancelText)
    : app_(&suites.pfAppSuite6()), dialog_(lifetime.allocate(
                                       [&] {
                                           // The host call takes UTF-16 strings, and these locals
                                           // keep the converted text alive for the whole call.
                                           const std::u16string titleText = utils::toUtf16(title);
                                           const std::u16string cancel = utils::toUtf16(cancelText);
                                           PF_AppProgressDialogP dialog = nullptr;
                                           // checkPFErr turns a host error into an exception, so
                                           // no dialog is returned when creation fails.
                                           ae::checkPFErr(AE_SUITE_CALL(*app_, PF_CreateNewAppProgressDialog)(
                                               reinterpret_cast<const A_UTF16Char*>(titleText.c_str()),
                                               reinterpret_cast<const A_UTF16Char*>(cancel.c_str()), false, &dialog));
                                           return dialog;
                                       },
                                       [app = app_](PF_AppProgressDialogP dialog) {
                                           ae::checkPFErr(AE_SUITE_CALL(*app, PF_DisposeAppProgressDialog)(dialog));
                                       }))
{}

// Reports count out of total to the host's dialog, for example 3 of 10.
Progress::State Progress::update(std::int32_t count, std::int32_t total) const
{
    try {
        ae::checkPFErr(AE_SUITE_CALL(*app_, PF_AppProgressDialogUpdate)(dialog_.resource(), count, total));
    } catch (const ae::AfterEffectsPFException& e) {
        // Pressing cancel arrives as the PF_Interrupt_CANCEL error; it is turned into Interrupted
        // so callers can stop in order, while every other error is rethrown unchanged.
        if (e.code() == PF_Interrupt_CANCEL) {
            return State::Interrupted;
        }
        throw;
    }
    return State::Correct;
}

} // namespace framework
