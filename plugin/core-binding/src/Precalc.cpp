// The clip analysis call and its client struct.
#include "corvane/wn/Precalc.h"

#include "CallbackStruct.h"
#include "corvane/wn.h"
#include "corvane/wn/Errors.h"
#include "corvane/wn/Safe.h"

#include <string>

namespace corvane::wn {

wn_precalc_CalculationClient* toWnCalculationClient(const std::shared_ptr<PrecalcClient>& client,
                                                    const utils::Lifetime& lifetime)
{
    // The struct is allocated on `lifetime` and carries `client` as its data pointer, which each
    // callback turns back into the PrecalcClient.
    return detail::allocateCallbackStruct<wn_precalc_CalculationClient>(
        lifetime, client, [](wn_precalc_CalculationClient& s) {
            s.loadImage = [](void* data, wn_frame_t frame) noexcept {
                // If loadImage throws, the core gets the null image given as fallback; on success
                // release() hands the image's ownership to the core.
                return guardedCallback(static_cast<wn_img3f*>(nullptr), [data, frame] {
                    return detail::toImpl<PrecalcClient>(data)->loadImage(utils::Frame{frame}).release();
                });
            };
            s.onProgress = [](void* data, double progress) noexcept {
                // A failing progress callback answers CANCEL, so an exception in the client stops
                // the analysis rather than letting it run on.
                return guardedCallback(wn_precalc_ProgressStatus_CANCEL, [data, progress] {
                    // Narrowed first, then scaled in float, as the client's percent is a float.
                    const float percent = static_cast<float>(progress) * 100.0f;
                    // Example: progress 0.25 becomes 25.0; only a CANCEL status from the client
                    // stops the core, any other status continues.
                    return detail::toImpl<PrecalcClient>(data)->onProgress(percent) == PrecalcClient::Status::CANCEL
                        ? wn_precalc_ProgressStatus_CANCEL
                        : wn_precalc_ProgressStatus_CONTINUE;
                });
            };
        });
}

void caclulatePrecalc(const path::Path& path, std::uint64_t width, std::uint64_t height, utils::Frame firstFrame,
                      utils::Frame lastFrame, const std::shared_ptr<PrecalcClient>& client)
{
    const std::string text = path.toString();
    // The callback struct lives on this temporary lifetime, which ends when the lambda returns,
    // after the core call has finished.
    utils::withTemporaryLifetime([&](const utils::Lifetime& call) {
        const wn_precalc_CalculationClient* callbacks = toWnCalculationClient(client, call);
        // `text` is declared outside the lambda, so the C string stays valid for the whole core
        // call.
        wn_precalc_calculate(text.c_str(), width, height, firstFrame.frame, lastFrame.frame, callbacks, 1);
    });
    // Raised only now, with the struct freed and the client released.
    toCorvaneCException();
}

} // namespace corvane::wn
