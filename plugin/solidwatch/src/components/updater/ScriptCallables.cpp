// The script-callable side of the update dialog: effect handles read from script values, and result
// codes in place of failures.
#include "solidwatch/components/updater/ScriptCallables.h"

#include "framework/js/ExternalObject.h"
#include "utils/Exceptions.h"
#include "utils/ObjectHandles.h"
#include "utils/Saturating.h"

namespace solidwatch::components::updater {
namespace {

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
        handle = utils::toInt64Saturating(argument->data.fltval); // a script number: truncated, NaN as 0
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
