// The head primitive over the process-wide mid-poly face mesh.
#include "wn/FaceGeoPrimitive.h"

#include "geo_processing/scene/Centering.h"
#include "mw/FaceData.h"
#include "mw/geo/MeshMask.h"

#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>

namespace wn {

namespace {

// The model and its sizes, loaded on first use. A failed load leaves nothing behind, so the next
// call loads again.
class PrimitiveModel {
public:
    // A function-local static is constructed once, and C++ makes that first construction
    // thread-safe.
    static PrimitiveModel& instance()
    {
        static PrimitiveModel model;
        return model;
    }

    // The lock serialises the first load. The returned reference stays valid after unlocking
    // because nothing in this class replaces a loaded model.
    mw::geo::HModelGeo const& model()
    {
        std::lock_guard lock(mutex);
        return loaded();
    }

    // Sizes are computed once from the loaded model and cached under the same lock.
    glm::vec3 sizes()
    {
        std::lock_guard lock(mutex);
        if (!cachedSizes)
            cachedSizes = detail::faceGeoPrimitiveSizes(loaded());
        return *cachedSizes;
    }

private:
    // Callers must hold `mutex`, which both public accessors do.
    mw::geo::HModelGeo const& loaded()
    {
        if (!data)
            data = std::make_unique<const mw::geo::HModelGeo>(
                mw::loadMidpolyMeshWithMasksOnly(mw::defaultModifiersPath()));
        return *data;
    }

    std::mutex mutex;
    std::unique_ptr<const mw::geo::HModelGeo> data;
    std::optional<glm::vec3> cachedSizes;
};

} // namespace

namespace detail {

// Copies the model geometry, scales each point per axis, then applies the masks chosen by `flags`.
// For example, point (1, 2, 3) with factors (2, 1, 0.5) becomes (2, 2, 1.5).
geo::Geo generateFaceGeoPrimitive(mw::geo::HModelGeo const& model, std::vector<bool> const& flags, float width,
                                  float height, float depth)
{
    geo::Geo geo = model.geo;
    const glm::vec3 factors(width, height, depth);
    for (auto point = geo.pBegin(); point != geo.pEnd(); ++point)
        *point *= factors;
    mw::geo::masksApplyToGeo(flags, model.masks, geo);
    return geo;
}

// The default sizes are the extent of the unscaled model's bounding box, max minus min per axis.
glm::vec3 faceGeoPrimitiveSizes(mw::geo::HModelGeo const& model)
{
    const auto [min, max] = geo_processing::scene::calculateBbox(model.geo.pBegin(), model.geo.pEnd());
    return max - min;
}

// The mask index is bounds-checked, and the error message quotes both the index and the mask
// count.
std::string faceGeoPrimitiveMaskName(mw::geo::HModelGeo const& model, std::size_t index)
{
    if (index >= model.masks.size())
        throw std::out_of_range("The mask index " + std::to_string(index) + " is not below the mask count " +
                                std::to_string(model.masks.size()) + ".");
    return model.masks[index].name;
}

} // namespace detail

// Uses the shared model, which is loaded on first use.
geo::Geo generateFaceGeoPrimitive(std::vector<bool> const& flags, float width, float height, float depth)
{
    return detail::generateFaceGeoPrimitive(PrimitiveModel::instance().model(), flags, width, height, depth);
}

glm::vec3 getFaceGeoPrimitiveDefaultSizes()
{
    return PrimitiveModel::instance().sizes();
}

std::size_t faceGeoPrimitiveMasksCount()
{
    return PrimitiveModel::instance().model().masks.size();
}

std::string faceGeoPrimitiveMaskName(std::size_t index)
{
    return detail::faceGeoPrimitiveMaskName(PrimitiveModel::instance().model(), index);
}

} // namespace wn
