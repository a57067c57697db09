// The clip analysis: one blocking core call that reads frames from a client, reports progress to it
// and writes an analysis file.
#pragma once

#include "corvane/wn.h"
#include "corvane/wn/Image.h"
#include "path/Path.h"
#include "utils/Frame.h"
#include "utils/Lifetime.h"

#include <cstdint>
#include <memory>

namespace corvane::wn {

class PrecalcClient {
public:
    enum class Status { CONTINUE, CANCEL };

    virtual ~PrecalcClient() = default;
    // The frame's image, which passes to the core.
    virtual Image loadImage(utils::Frame frame) = 0;
    // `progress` in percent, 0 to 100.
    virtual Status onProgress(float progress) = 0;
};

// A frame loader of the clients' own.
class PrecalcImageLoader {
public:
    virtual ~PrecalcImageLoader() = default;
    virtual Image operator()(utils::Frame frame) = 0;
};

// The client's callback struct, never null; it and the reference keeping the client alive last until
// `lifetime` terminates. The core gets the progress fraction as percent in float, and 1 (stop) from a
// client that fails to answer.
wn_precalc_CalculationClient* toWnCalculationClient(const std::shared_ptr<PrecalcClient>& client,
                                                    const utils::Lifetime& lifetime);

// Analyses frames firstFrame..lastFrame of width x height pixels into the file at `path`, on this
// thread, with the GPU when there is one. A failure the core reports is raised once the client is no
// longer referenced.
void caclulatePrecalc(const path::Path& path, std::uint64_t width, std::uint64_t height, utils::Frame firstFrame,
                      utils::Frame lastFrame, const std::shared_ptr<PrecalcClient>& client);

} // namespace corvane::wn
