// The log and the stored analysis record.
#include "AnalysisInternals.h"

#include "params/SolidWatchParams.h"
#include "utils/Lifetime.h"

#include <memory>

namespace solidwatch::components::analysis {

// A function-local static, so the logger is built once on first use and every caller shares it.
const logging::Logger& analysisLogger()
{
    static const logging::Logger logger = logging::Logger::withTag("io.corvane.solidwatch.actions.analysis");
    return logger;
}

namespace {

std::shared_ptr<ae::aegp::ParamStream> recordStream(framework::effect::Effect& effect)
{
    // The stream of the effect's analysis record parameter, found by the id that
    // SolidWatchParams::Analysis holds.
    return effect.paramArray().get(params::SolidWatchParams::Analysis::get().analysis).toStream();
}

} // namespace

std::optional<Analysis> readStoredAnalysis(framework::effect::Effect& effect)
{
    const std::shared_ptr<ae::aegp::ParamStream> stream = recordStream(effect);
    // The record is copied out inside the lifetime, so the returned value does not depend on
    // anything the lifetime kept alive. An empty value gives nullopt.
    return utils::withTemporaryLifetime([&](const utils::Lifetime& lifetime) -> std::optional<Analysis> {
        const std::shared_ptr<Analysis> stored = stream->nonTimeVariableView().getArbValue<Analysis>(lifetime);
        return stored ? std::optional<Analysis>(*stored) : std::nullopt;
    });
}

void writeStoredAnalysis(framework::effect::Effect& effect, const std::optional<Analysis>& analysis)
{
    // Passing nullopt stores a null pointer, which clears the record; otherwise a fresh copy of
    // the analysis is stored.
    recordStream(effect)->nonTimeVariableView().setArbValue<Analysis>(analysis ? std::make_shared<Analysis>(*analysis)
                                                                               : nullptr);
}

} // namespace solidwatch::components::analysis
