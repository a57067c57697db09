// The analysis record's equality, hash and text.
#include "solidwatch/components/analysis/Analysis.h"

#include "utils/HashCode.h"
#include "utils/RecordText.h"

#include <vector>

namespace solidwatch::components::analysis {

std::int32_t State::hashCode() const
{
    // Starts at 1 and folds the words in order, so equal word sequences hash alike and their order
    // matters.
    std::int32_t h = 1;
    for (const std::int32_t word : state) {
        h = utils::hashStep(h, word);
    }
    return h;
}

std::string State::toString() const
{
    // The words are copied into a vector for the record text.
    return utils::RecordText("State").field("state", std::vector<std::int32_t>(state.begin(), state.end())).str();
}

std::int32_t Analysis::hashCode() const
{
    // The state's hash is folded with the path's, state first.
    return utils::hashStep(state.hashCode(), path.hashCode());
}

std::string Analysis::toString() const
{
    return utils::RecordText("Analysis").field("state", state).field("path", path).str();
}

} // namespace solidwatch::components::analysis
