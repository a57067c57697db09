// The analysis's random numbers.
#include "solidwatch/components/analysis/RandomSource.h"

#include "framework/RandomId.h"

#include <utility>

namespace solidwatch::components::analysis {
namespace {

// Empty until setRandomSource is called.
std::function<std::int32_t()>& replacedSource()
{
    static std::function<std::int32_t()> source;
    return source;
}

} // namespace

std::int32_t drawRandomInt32()
{
    // While a source is set it answers every draw; setting an empty function goes back to
    // framework::randomInt32.
    return replacedSource() ? replacedSource()() : framework::randomInt32();
}

void setRandomSource(std::function<std::int32_t()> source)
{
    replacedSource() = std::move(source);
}

} // namespace solidwatch::components::analysis
