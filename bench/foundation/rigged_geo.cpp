// Posing a skinned sphere: the lazy single-precision pose after a bone change, and the
// double-precision per-point path that the rigged-geometry solver evaluates.
#include "wn/geo/Primitives.h"
#include "wn/geo/RiggedGeo.h"

#include <benchmark/benchmark.h>
#include <glm/gtc/matrix_transform.hpp>

namespace {

// Four chained bones; every point is influenced by two neighbouring bones.
wn::geo::RiggedGeo skinnedSphere(std::uint64_t segments)
{
    wn::geo::Geo geo = wn::geo::createSphereGeo(segments, segments, 1.0f);
    const std::size_t points = geo.pointsCount();
    std::vector<wn::geo::Bone> bones;
    // Bone b sits 0.25 * b lower, so bone3 is at y = -0.75; {{}} gives each bone one empty weight
    // list, weights[0].
    for (int b = 0; b < 4; ++b)
        bones.push_back({"bone" + std::to_string(b), {glm::translate(glm::mat4(1.0f), {0, -0.25f * b, 0})}, {{}}});
    for (std::size_t p = 0; p < points; ++p) {
        // p % 3 is 0 to 2, so b + 1 is at most 3; point 5 takes 0.75 from bone2 and 0.25 from
        // bone3, weights summing to 1.
        const std::size_t b = p % 3;
        bones[b].weights[0].emplace_back(p, 0.75f);
        bones[b + 1].weights[0].emplace_back(p, 0.25f);
    }
    // The hierarchy is built from the leaf up: each pass wraps the chain so far in its parent,
    // ending bone0, bone1, bone2, bone3.
    wn::geo::GeoNode chain("bone3");
    for (int b = 2; b >= 0; --b) {
        wn::geo::GeoNode parent("bone" + std::to_string(b));
        parent.addChild(chain);
        chain = parent;
    }
    return wn::geo::RiggedGeo(std::move(geo), std::move(bones), chain, {}, false);
}

void BM_PoseAfterBoneChange(benchmark::State& state)
{
    wn::geo::RiggedGeo rigged = skinnedSphere(static_cast<std::uint64_t>(state.range(0)));
    float angle = 0.0f;
    for (auto _ : state) {
        // The angle changes every iteration, so each transformed() call follows a new bone
        // transform.
        angle += 0.01f;
        rigged.setLocalTransform(2, glm::rotate(glm::mat4(1.0f), angle, glm::vec3(0, 0, 1)));
        benchmark::DoNotOptimize(rigged.transformed().pointsCount());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(rigged.transformed().pointsCount()));
}
BENCHMARK(BM_PoseAfterBoneChange)->Arg(32)->Arg(128);

void BM_DoublePointsForSolver(benchmark::State& state)
{
    const wn::geo::RiggedGeo rigged = skinnedSphere(static_cast<std::uint64_t>(state.range(0)));
    // All four bones get the same 0.1 radian turn about z.
    const std::vector<glm::dmat4> locals(4, glm::rotate(glm::dmat4(1.0), 0.1, glm::dvec3(0, 0, 1)));
    const std::size_t points = rigged.transformed().pointsCount();
    for (auto _ : state) {
        // The global table is rebuilt inside the timed loop, so its cost is counted with the
        // per-point evaluation.
        const auto table = rigged.calculateGlobalTransforms(locals);
        glm::dvec3 sum(0.0);
        for (std::size_t p = 0; p < points; ++p)
            sum += rigged.transformedPoint(p, table.globals);
        benchmark::DoNotOptimize(sum);
    }
    // The point count comes from the single-precision pose taken before the loop.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(points));
}
BENCHMARK(BM_DoublePointsForSolver)->Arg(32)->Arg(128);

} // namespace
