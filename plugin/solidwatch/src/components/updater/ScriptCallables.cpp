// The script-callable side of the update dialog: effect handles read from script values, and result
// codes in place of failures.
#include "solidwatch/components/updater/ScriptCallables.h"

#include "framework/js/ExternalObject.h"
#include "utils/Exceptions.h"
#include "utils/ObjectHandles.h"

#include <cmath>
#include <limits>

namespace solidwatch::components::updater {
namespace {

// A script number as a 64-bit integer: truncated toward zero, NaN as 0, saturated at both ends.
utils::ObjectHandle handleOfDouble(double value)
{
    constexpr double twoTo63 = 9223372036854775808.0;
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= twoTo63) {
        return std::numeric_limits<std::int64_t>::max();
    }
    if (value <= -twoTo63) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return static_cast<utils::ObjectHandle>(value);
}

void logFailure(const std::exception_ptr& failure) noexcept
{
    try {
        js::logger().error(failure);
    } catch (...) {
        // The log refused the line: the result code is all the script gets.
    }
}

} // namespace

std::shared_ptr<framework::effect::PFEffect> getEffectArg(const TaggedData* argument)
{
    if (argument == nullptr) {
        throw utils::NullReferenceException();
    }
    utils::ObjectHandle handle = 0;
    switch (argument->type) {
    case kTaggedDataDouble:
        handle = handleOfDouble(argument->data.fltval);
        break;
    case kTaggedDataInteger:
        handle = argument->data.intval;
        break;
    default:
        throw js::InvalidArgumentList();
    }
    if (handle == 0) {
        throw utils::NullReferenceException();
    }
    std::shared_ptr<framework::effect::PFEffect> effect =
        utils::resolveObjectHandle<framework::effect::PFEffect>(handle);
    if (!effect) {
        throw utils::NullReferenceException("No live effect has the handle " + std::to_string(handle) + ".");
    }
    return effect;
}

std::int64_t callFromScript(void (Updater::*button)(framework::effect::PFEffect&) const, const TaggedData* argv,
                            std::int64_t argc) noexcept
{
    try {
        if (argc < 1) {
            throw js::InvalidArgumentList();
        }
        (Updater::get().*button)(*getEffectArg(argv));
        return scriptCallSucceeded;
    } catch (const js::InvalidArgumentList&) {
        logFailure(std::current_exception());
        return scriptCallInvalidArguments;
    } catch (...) {
        logFailure(std::current_exception());
        return scriptCallFailed;
    }
}

} // namespace solidwatch::components::updater
