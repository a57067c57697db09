// Fixed/free parameter maps.
#include "lm/ParametersFixer.h"
#include "wn/Exceptions.h"

#include <algorithm>
#include <numeric>

namespace lm {

ParametersFixer::ParametersFixer(const std::vector<double>& params, const std::vector<bool>& fixedMask)
    : initialParams_(params)
{
    // An empty mask means no parameter is fixed; otherwise there must be one flag per parameter.
    WN_CHECK_ARGUMENT(fixedMask.empty() || fixedMask.size() == params.size());
    fillNotFixedParamsIdx(fixedMask);
}

void ParametersFixer::fillNotFixedParamsIdx(const std::vector<bool>& fixedMask)
{
    const std::size_t n = initialParams_.size();
    const bool anyFixed = std::find(fixedMask.begin(), fixedMask.end(), true) != fixedMask.end();
    // With nothing fixed, both maps are the identity 0..n-1. mergeParams and
    // separateNotFixedParams detect this case by size and pass vectors through.
    if (!anyFixed) {
        notFixedIds_.resize(n);
        std::iota(notFixedIds_.begin(), notFixedIds_.end(), std::size_t{0});
        allToNotFixed_ = notFixedIds_;
        return;
    }
    // Fixed positions keep UNDEFINED_IDX, and free ones get consecutive indices in order. For
    // example, mask {0,1,0} gives notFixedIds_ {0,2} and allToNotFixed_ {0,UNDEFINED_IDX,1}.
    allToNotFixed_.assign(n, UNDEFINED_IDX);
    for (std::size_t i = 0; i < n && i < fixedMask.size(); ++i) {
        if (fixedMask[i])
            continue;
        allToNotFixed_[i] = notFixedIds_.size();
        notFixedIds_.push_back(i);
    }
}

std::vector<double> ParametersFixer::mergeParams(const std::vector<double>& notFixedParams) const
{
    if (notFixedIds_.size() == initialParams_.size())
        return notFixedParams;
    // Starting from the initial values keeps fixed parameters at the values given to the
    // constructor.
    std::vector<double> all = initialParams_;
    for (std::size_t k = 0; k < notFixedIds_.size(); ++k)
        all[notFixedIds_[k]] = notFixedParams[k];
    return all;
}

std::vector<double> ParametersFixer::separateNotFixedParams(const std::vector<double>& allParams) const
{
    if (notFixedIds_.size() == initialParams_.size())
        return allParams;
    std::vector<double> free(notFixedIds_.size());
    for (std::size_t k = 0; k < notFixedIds_.size(); ++k)
        free[k] = allParams[notFixedIds_[k]];
    return free;
}

} // namespace lm
