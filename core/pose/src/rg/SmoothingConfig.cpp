// Smoothing weights that cannot act because every parameter they watch is held.
#include "rg/SmoothingConfig.h"

#include "rg/detail/Params.h"

namespace rg {
namespace {

bool held(const std::vector<bool>& mask, std::size_t i)
{
    return i < mask.size() && mask[i];
}

bool allHeld(const std::vector<bool>& mask, std::size_t first)
{
    return held(mask, first) && held(mask, first + 1) && held(mask, first + 2);
}

// True when the three entries at `offset` (0: angles, 3: translation) of every bone block are held.
bool everyBoneHeld(const std::vector<bool>& mask, std::size_t offset)
{
    const std::size_t blocks = mask.size() / detail::kBlockSize;
    for (std::size_t b = 1; b < blocks; ++b) {
        if (!allHeld(mask, detail::kBlockSize * b + offset))
            return false;
    }
    return true;
}

} // namespace

SmoothingConfig nullifyPointless(SmoothingConfig config, const std::vector<bool>& fixedMask)
{
    if (allHeld(fixedMask, 3)) {
        config.depth = 0.0f;
        config.xyTranslation = 0.0f;
    }
    if (allHeld(fixedMask, 0))
        config.rotation = 0.0f;
    const bool noBones = fixedMask.size() < 2 * detail::kBlockSize;
    if (noBones || everyBoneHeld(fixedMask, 0))
        config.bonesRotation = 0.0f;
    if (noBones || everyBoneHeld(fixedMask, 3))
        config.bonesTranslation = 0.0f;
    return config;
}

std::size_t activeTermCount(const SmoothingConfig& config)
{
    return std::size_t{isSet(config.depth)} + isSet(config.xyTranslation) + isSet(config.rotation) +
        isSet(config.bonesRotation) + isSet(config.bonesTranslation);
}

} // namespace rg
