// Flat iteration over a geometry of many meshes against plain loops over each mesh's lists.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "wn/geo/Geo.h"
#include "wn/geo/Primitives.h"

namespace {

// `meshes` grids of 128 x 128 quads, with an empty mesh after every grid that the flat walk skips.
wn::geo::Geo gridsGeo(std::int64_t meshes)
{
    // Each pass adds two meshes, so 16 grids give 32 meshes, 16 of them empty.
    wn::geo::Geo geo;
    for (std::int64_t m = 0; m < meshes; ++m) {
        geo.addMesh(wn::geo::createPlaneMesh(128, 128, 1.0f, 1.0f));
        geo.addMesh(wn::geo::Mesh());
    }
    return geo;
}

// The sums are returned from functions of their own so that the accumulators stay in registers.
[[gnu::noinline]] glm::vec3 sumFlat(const wn::geo::Geo& geo)
{
    glm::vec3 sum(0.0f);
    // One iterator runs over the points of all meshes in turn, compared against a single end.
    for (auto it = geo.pBegin(); it != geo.pEnd(); ++it)
        sum += *it;
    return sum;
}

[[gnu::noinline]] glm::vec3 sumNested(const wn::geo::Geo& geo)
{
    glm::vec3 sum(0.0f);
    // The empty meshes are visited here too; for them pBegin equals pEnd, so the inner loop does
    // no work.
    for (auto mesh = geo.mBegin(); mesh != geo.mEnd(); ++mesh)
        for (auto p = mesh->pBegin(); p != mesh->pEnd(); ++p)
            sum += *p;
    return sum;
}

void flatPoints(benchmark::State& state)
{
    // The geometry is built before the timed loop, so only the summation is measured.
    const wn::geo::Geo geo = gridsGeo(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(sumFlat(geo));
    // Throughput is points per second over all meshes, so the flat and nested figures compare
    // directly.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(geo.pointsCount()));
}

void nestedPoints(benchmark::State& state)
{
    const wn::geo::Geo geo = gridsGeo(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(sumNested(geo));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(geo.pointsCount()));
}

[[gnu::noinline]] std::uint64_t sumFlatFaces(const wn::geo::Geo& geo)
{
    std::uint64_t sum = 0;
    // Each flat element is one face's range of point indices; the 64-bit sum gives room to add
    // every index of 256 grids.
    for (auto it = geo.fBegin(); it != geo.fEnd(); ++it)
        for (std::uint32_t p : *it)
            sum += p;
    return sum;
}

[[gnu::noinline]] std::uint64_t sumNestedFaces(const wn::geo::Geo& geo)
{
    std::uint64_t sum = 0;
    // The nested form reaches each face by index through its mesh instead of through a flat
    // iterator.
    for (auto mesh = geo.mBegin(); mesh != geo.mEnd(); ++mesh)
        for (std::size_t f = 0; f < mesh->facesCount(); ++f)
            for (std::uint32_t p : mesh->face(f))
                sum += p;
    return sum;
}

[[gnu::noinline]] glm::vec3 sumFlatFaceVertices(const wn::geo::Geo& geo)
{
    glm::vec3 sum(0.0f);
    using Faces = wn::geo::detail::MeshToFacesVerticesIt;
    // flatBegin takes the per-mesh iterator type as an argument; here each element is a face whose
    // corners hold pointers to a point and a normal.
    for (auto it = geo.flatBegin<Faces>(); it != geo.flatEnd<Faces>(); ++it)
        for (const auto& corner : *it)
            sum += *corner.point + *corner.normal;
    return sum;
}

[[gnu::noinline]] glm::vec3 sumNestedFaceVertices(const wn::geo::Geo& geo)
{
    glm::vec3 sum(0.0f);
    for (auto mesh = geo.mBegin(); mesh != geo.mEnd(); ++mesh)
        for (std::size_t f = 0; f < mesh->facesCount(); ++f)
            for (std::size_t c = 0; c < mesh->faceSize(f); ++c)
                sum += mesh->point(mesh->facePoint(f, c)) + mesh->normal(f, c);
    return sum;
}

// The summing function is a non-type template argument, so one body serves all four face
// benchmarks.
template <auto sum>
void faces(benchmark::State& state)
{
    const wn::geo::Geo geo = gridsGeo(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(sum(geo));
    // Items are faces, including for the face-vertex sums that read every corner.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(geo.facesCount()));
}

} // namespace

// The argument is the grid count: 1, 16 and 256 grids, which are 2, 32 and 512 meshes.
BENCHMARK(flatPoints)->Arg(1)->Arg(16)->Arg(256);
BENCHMARK(nestedPoints)->Arg(1)->Arg(16)->Arg(256);
// Name replaces the template instantiation's name in the report.
BENCHMARK(faces<sumFlatFaces>)->Name("flatFaces")->Arg(1)->Arg(16)->Arg(256);
BENCHMARK(faces<sumNestedFaces>)->Name("nestedFaces")->Arg(1)->Arg(16)->Arg(256);
BENCHMARK(faces<sumFlatFaceVertices>)->Name("flatFaceVertices")->Arg(1)->Arg(16)->Arg(256);
BENCHMARK(faces<sumNestedFaceVertices>)->Name("nestedFaceVertices")->Arg(1)->Arg(16)->Arg(256);
