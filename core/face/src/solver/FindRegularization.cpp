// The face extent on screen.
#include "mw/reg/FindRegularization.h"

#include "wn/geo/Geo.h"

#include <glm/mat4x4.hpp>

#include <algorithm>
#include <limits>

namespace mw::reg {
namespace {

// Key frames with fewer matchings than this do not count as well pinned.
constexpr std::size_t MIN_MATCHINGS = 3;

// Returns the larger side of the screen bounding box after the perspective divide. For example, x
// from −0.2 to 0.3 and y from −0.1 to 0.5 give max(0.5, 0.6) = 0.6. Empty geometry gives 0.
double projectedExtent(wn::geo::Geo const& geo, glm::mat4 const& mvp)
{
    if (geo.pointsCount() == 0) {
        return 0.0;
    }
    glm::vec2 low(std::numeric_limits<float>::max());
    glm::vec2 high(std::numeric_limits<float>::lowest());
    for (auto p = geo.pBegin(); p != geo.pEnd(); ++p) {
        const glm::vec4 clip = mvp * glm::vec4(*p, 1.0f);
        const glm::vec2 screen(clip.x / clip.w, clip.y / clip.w);
        low = glm::min(low, screen);
        high = glm::max(high, screen);
    }
    return std::max(high.x - low.x, high.y - low.y);
}

} // namespace

// Key frames without matchings are skipped. The first value is the largest extent among
// well-pinned frames if there are any, and otherwise the largest over all frames. The second value
// is the well-pinned largest, or 0. If every frame is empty, the result is {0, 0}.
std::pair<double, double> findRegularization(wn::geo::Geo const& geo,
                                             std::vector<solver::KeyFrameMatchings> const& keyFrames)
{
    double largest = 0.0;
    double largestWellPinned = 0.0;
    bool anyWellPinned = false;
    for (solver::KeyFrameMatchings const& keyFrame : keyFrames) {
        if (keyFrame.matchings.empty()) {
            continue;
        }
        const cn::scene::Mvp& mvp = keyFrame.mvp;
        const double extent = projectedExtent(geo, mvp.projection * mvp.view * mvp.model);
        largest = std::max(largest, extent);
        if (keyFrame.matchings.size() >= MIN_MATCHINGS) {
            anyWellPinned = true;
            largestWellPinned = std::max(largestWellPinned, extent);
        }
    }
    return {anyWellPinned ? largestWellPinned : largest, largestWellPinned};
}

} // namespace mw::reg
