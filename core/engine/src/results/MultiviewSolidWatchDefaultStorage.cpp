// The model-matrix store and its text: a complete archive of the animated matrices.
#include "wn/detail/MultiviewSolidWatchDefaultStorage.h"

#include "wn/math/AnimatedValueSerialization.h"
#include "wn/utils/Serialization.h"

namespace wn::detail {

// With no keys, the result is {1, 0}, where first exceeds last, so an inclusive loop over it runs
// zero times. Otherwise it returns the lowest and highest keyed frames.
std::pair<int, int> MultiviewSolidWatchDefaultStorage::trackframesRange() const
{
    if (modelMats.keys.empty()) {
        return {1, 0};
    }
    return {modelMats.keys.begin()->first, modelMats.keys.rbegin()->first};
}

std::string MultiviewSolidWatchDefaultStorage::serialize() const
{
    return utils::serializeToString(modelMats);
}

// Parses into a fresh store with an identity default, so a failed parse never leaves partial data
// in `modelMats`. The store is then reset as well.
bool MultiviewSolidWatchDefaultStorage::deserialize(std::string const& text)
{
    ModelMats read(glm::mat4(1.0f));
    if (!utils::deserializeFromString(text, read)) {
        reset();
        return false;
    }
    modelMats = std::move(read);
    return true;
}

} // namespace wn::detail
