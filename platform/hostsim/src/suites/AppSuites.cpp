// The application suite: interface colours, the mouse, redraw requests and the progress dialog.
#include "../HostInternals.h"
#include "../SuiteCommon.h"

namespace hostsim {
namespace {
using namespace detail;

// The current host's internals, where the progress dialogs live.
HostInternals& in()
{
    return host().internals();
}

} // namespace

void installAppSuites(HostSuites& s)
{
    // An injected failure code comes first, then a null `color` gives PF_Err_BAD_CALLBACK_PARAM.
    // An id with no colour set answers grey with 32768 in each channel.
    s.app.PF_AppGetColor = guard<PfCodes>([](PF_App_ColorType id, PF_App_Color* color) -> PF_Err {
        return answer(
            record("PF_AppGetColor", id, color), color,
            [&] {
                auto it = host().appColors.find(id);
                return it != host().appColors.end() ? it->second : PF_App_Color{32768, 32768, 32768};
            },
            PF_Err_BAD_CALLBACK_PARAM);
    });
    s.app.PF_GetMouse = guard<PfCodes>([](PF_ContextH context, PF_Point* point) -> PF_Err {
        return answer(
            record("PF_GetMouse", context, point), point, [] { return host().mouse; }, PF_Err_BAD_CALLBACK_PARAM);
    });
    // The call only counts the invalidation; the rectangle is recorded in the log but not kept.
    s.app.PF_InvalidateRect = guard<PfCodes>([](PF_ContextH context, const PF_Rect* rect) -> PF_Err {
        auto o = record("PF_InvalidateRect", context, rect);
        if (o.code)
            return o.code;
        ++host().invalidations;
        return PF_Err_NONE;
    });
    s.app.PF_CreateNewAppProgressDialog = guard<PfCodes>([](const A_UTF16Char* title, const A_UTF16Char* cancel,
                                                            PF_Boolean indeterminate,
                                                            PF_AppProgressDialogP* dialog) -> PF_Err {
        auto o = record("PF_CreateNewAppProgressDialog", title, cancel, indeterminate);
        return answer(
            o, dialog,
            [&] {
                // Runs only on success, so a failed call leaves no dialog in the ledger. The
                // dialog keeps its title in the log's quoted form, or "null".
                return in().progressDialogs.add<PF_AppProgressDialogP>(host().ledger(), ProgressDialog{toText(title)});
            },
            PF_Err_BAD_CALLBACK_PARAM);
    });
    s.app.PF_AppProgressDialogUpdate =
        guard<PfCodes>([](PF_AppProgressDialogP dialog, A_long count, A_long total) -> PF_Err {
            auto o = record("PF_AppProgressDialogUpdate", dialog, count, total);
            if (o.code)
                return o.code;
            // A handle that is unknown or already disposed stores no update.
            if (!in().progressDialogs.find(dialog))
                return PF_Err_BAD_CALLBACK_PARAM;
            host().progressUpdates.emplace_back(count, total);
            // The update is stored before the answer, so with cancelProgress set each update is
            // still kept and answers PF_Interrupt_CANCEL.
            return host().cancelProgress ? PF_Interrupt_CANCEL : PF_Err_NONE;
        });
    s.app.PF_DisposeAppProgressDialog = guard<PfCodes>([](PF_AppProgressDialogP dialog) -> PF_Err {
        auto o = record("PF_DisposeAppProgressDialog", dialog);
        if (o.code)
            return o.code;
        // Removing through the ledger lets it count dialogs never disposed. A second dispose of
        // the same handle answers PF_Err_BAD_CALLBACK_PARAM.
        return in().progressDialogs.remove(host().ledger(), dialog) ? PF_Err_NONE : PF_Err_BAD_CALLBACK_PARAM;
    });
}

} // namespace hostsim
