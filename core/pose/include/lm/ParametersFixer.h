// Split of a full parameter vector into fixed parameters and the free ones an optimiser varies.
#pragma once

#include <cstddef>
#include <limits>
#include <vector>

namespace lm {

// Callers build the fixer from the full start vector and a mask (true = fixed), optimise
// separateNotFixedParams() of it with an objective that calls mergeParams() inside computeView and
// maps columns with allToNotFixedIdx(), and merge the result back with mergeParams().
// Bounds for such a run are listed for the free parameters only, in free order.
class ParametersFixer {
public:
    // The free index of a fixed parameter.
    static constexpr std::size_t UNDEFINED_IDX = std::numeric_limits<std::size_t>::max();

    // No parameters: merging and separating pass vectors through unchanged.
    ParametersFixer() = default;

    // fixedMask is empty (nothing fixed) or holds one flag per parameter.
    ParametersFixer(const std::vector<double>& params, const std::vector<bool>& fixedMask);

    // The full vector: initialAllParams() with every free position taken from notFixedParams.
    std::vector<double> mergeParams(const std::vector<double>& notFixedParams) const;

    // The free parameters of a full vector, in full order.
    std::vector<double> separateNotFixedParams(const std::vector<double>& allParams) const;

    // Free index of full parameter i, or UNDEFINED_IDX when it is fixed.
    std::size_t allToNotFixedIdx(std::size_t i) const { return allToNotFixed_[i]; }
    // Full index of free parameter k.
    std::size_t notFixedToAllIdx(std::size_t k) const { return notFixedIds_[k]; }
    std::size_t notFixedSize() const { return notFixedIds_.size(); }
    const std::vector<double>& initialAllParams() const { return initialParams_; }

private:
    void fillNotFixedParamsIdx(const std::vector<bool>& fixedMask);

    std::vector<double> initialParams_;
    std::vector<std::size_t> notFixedIds_; // strictly increasing full indices of the free parameters
    std::vector<std::size_t> allToNotFixed_; // per full index: its free index or UNDEFINED_IDX
};

} // namespace lm
