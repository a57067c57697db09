// Parameter access inside effect commands.
#include "ae/Params.h"

#include "ae/HostErrors.h"

#include "utils/Exceptions.h"

#include <string>

namespace ae {

// Reads straight from the array the host passed with the command. A missing array and a null slot
// each throw NullReferenceException, the latter naming the index. The index itself is used as
// given.
PF_ParamDef& DirectParams::get(std::int32_t index)
{
    if (!params_) {
        throw utils::NullReferenceException("The command has no parameter array.");
    }
    PF_ParamDef* param = params_[index];
    if (!param) {
        throw utils::NullReferenceException("The host passed no parameter " + std::to_string(index) + ".");
    }
    return *param;
}

CallbackParams::CallbackParams(const InData& inData, const utils::Lifetime& lifetime)
    : inData_(inData), lifetime_(lifetime)
{
    cache_.reserve(8);
}

// Memoizes checkouts. The first request for an index checks the parameter out through
// paramFromCallback and stores its address. Later requests for the same index return that same
// record, so each index is checked out at most once per CallbackParams object.
PF_ParamDef& CallbackParams::get(std::int32_t index)
{
    if (const auto cached = cache_.find(index); cached != cache_.end()) {
        return *cached->second;
    }
    PF_ParamDef& param = paramFromCallback(inData_, index, lifetime_);
    cache_.emplace(index, &param);
    return param;
}

// Registers two resources on the lifetime: first the heap record that receives the parameter,
// deleted by its release, then the checkout into that record, whose release calls checkin_param.
// Both lambdas capture the raw PF_InData pointer and rebuild an InData view when they run. A
// refusal by the host in either call throws through checkPFErr.
PF_ParamDef& paramFromCallback(const InData& inData, std::int32_t index, const utils::Lifetime& lifetime)
{
    PF_ParamDef* record =
        lifetime.allocate([] { return new PF_ParamDef{}; }, [](PF_ParamDef* param) { delete param; }).resource();
    PF_InData* in = inData.record();
    lifetime.allocate(
        [in, index, record] {
            const InData view(in);
            const auto checkout = view.inter().checkout_param;
            if (!checkout) {
                throw utils::NullReferenceException("The host offers no checkout_param.");
            }
            const PF_ProgPtr effectRef = view.effectRef();
            const std::int32_t time = view.currentTime();
            const std::int32_t step = view.timeStep();
            const std::uint32_t scale = view.timeScale();
            // The host fills `record`, the storage allocated above, so the reference returned
            // below points at the checked-out parameter.
            checkPFErr(checkout(effectRef, index, time, step, scale, record));
            return record;
        },
        [in](PF_ParamDef* param) {
            const InData view(in);
            const auto checkin = view.inter().checkin_param;
            if (!checkin) {
                throw utils::NullReferenceException("The host offers no checkin_param.");
            }
            checkPFErr(checkin(view.effectRef(), param));
        });
    return *record;
}

// Throws when either the extra record or its callback pointer is absent, so the returned reference
// always names a real callbacks record.
PF_SmartRenderCallbacks& SmartRenderExtra::cb() const
{
    if (!extra_ || !extra_->cb) {
        throw utils::NullReferenceException("The smart-render record holds no callbacks.");
    }
    return *extra_->cb;
}

} // namespace ae
