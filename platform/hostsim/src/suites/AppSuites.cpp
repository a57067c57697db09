// The application suite: interface colours, the mouse, redraw requests and the progress dialog.
#include "../HostInternals.h"
#include "../SuiteCommon.h"

namespace hostsim {
namespace {
using namespace detail;

struct ProgressDialog {
    std::string title;
};

} // namespace

void installAppSuites(HostSuites& s)
{
    HOSTSIM_FILL_STUBS(s.app, PF_APP_SUITE6_FUNCTIONS);
    s.app.PF_AppGetColor = [](PF_App_ColorType id, PF_App_Color* color) -> PF_Err {
        return answer(
            record("PF_AppGetColor", id, color), color,
            [&] {
                auto it = host().appColors.find(id);
                return it != host().appColors.end() ? it->second : PF_App_Color{32768, 32768, 32768};
            },
            PF_Err_BAD_CALLBACK_PARAM);
    };
    s.app.PF_GetMouse = [](PF_ContextH context, PF_Point* point) -> PF_Err {
        return answer(
            record("PF_GetMouse", context, point), point, [] { return host().mouse; }, PF_Err_BAD_CALLBACK_PARAM);
    };
    s.app.PF_InvalidateRect = [](PF_ContextH context, const PF_Rect* rect) -> PF_Err {
        auto o = record("PF_InvalidateRect", context, rect);
        if (o.code)
            return o.code;
        ++host().invalidations;
        return PF_Err_NONE;
    };
    s.app.PF_CreateNewAppProgressDialog = [](const A_UTF16Char* title, const A_UTF16Char* cancel,
                                             PF_Boolean indeterminate, PF_AppProgressDialogP* dialog) -> PF_Err {
        auto o = record("PF_CreateNewAppProgressDialog", title, cancel, indeterminate);
        if (o.code)
            return o.code;
        if (o.nullOut) {
            *dialog = nullptr;
            return PF_Err_NONE;
        }
        auto* created = new ProgressDialog{toText(title)};
        host().ledger().add("progress dialog", created);
        *dialog = reinterpret_cast<PF_AppProgressDialogP>(created);
        return PF_Err_NONE;
    };
    s.app.PF_AppProgressDialogUpdate = [](PF_AppProgressDialogP dialog, A_long count, A_long total) -> PF_Err {
        auto o = record("PF_AppProgressDialogUpdate", dialog, count, total);
        if (o.code)
            return o.code;
        if (!host().ledger().holds("progress dialog", dialog))
            return PF_Err_BAD_CALLBACK_PARAM;
        host().progressUpdates.emplace_back(count, total);
        return host().cancelProgress ? PF_Interrupt_CANCEL : PF_Err_NONE;
    };
    s.app.PF_DisposeAppProgressDialog = [](PF_AppProgressDialogP dialog) -> PF_Err {
        auto o = record("PF_DisposeAppProgressDialog", dialog);
        if (o.code)
            return o.code;
        if (!host().ledger().remove("progress dialog", dialog))
            return PF_Err_BAD_CALLBACK_PARAM;
        delete reinterpret_cast<ProgressDialog*>(dialog);
        return PF_Err_NONE;
    };
}

} // namespace hostsim
