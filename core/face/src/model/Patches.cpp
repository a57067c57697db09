// Face patches: the index structures built once per value, and the per-vertex and per-pin queries.
#include "mw/model/Patches.h"

#include "wn/Exceptions.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace mw::model {
namespace {

// Turns a patch-local vertex index into the first of its three rows (x, y, z) in the patch basis;
// for example, local 4 gives row 12.
Eigen::Index rowOf(std::uint64_t local)
{
    return 3 * static_cast<Eigen::Index>(local);
}

// Each patch's vertices in ascending vertex order: a vertex's local index is its position in this list.
std::vector<std::vector<std::uint64_t>> patchVertexLists(std::vector<std::vector<std::uint64_t>> const& vertexPatches,
                                                         std::size_t patchCount)
{
    // Vertices are visited in ascending order, so each list comes out ascending without a sort.
    // Every patch index in `vertexPatches` must be below `patchCount`.
    std::vector<std::vector<std::uint64_t>> patchVertices(patchCount);
    for (std::uint64_t v = 0; v < vertexPatches.size(); ++v) {
        for (const std::uint64_t p : vertexPatches[v]) {
            patchVertices[p].push_back(v);
        }
    }
    return patchVertices;
}

} // namespace

Patches::Patches(Eigen::MatrixXd const& mods, std::vector<std::vector<std::uint64_t>> const& vertexPatches)
    : Patches(Version::invalid(), tablesFromBasis(mods, vertexPatches))
{}

Patches::Tables Patches::tablesFromBasis(Eigen::MatrixXd const& mods,
                                         std::vector<std::vector<std::uint64_t>> const& vertexPatches)
{
    // The basis holds three rows per vertex.
    WN_CHECK_ARGUMENT(static_cast<std::uint64_t>(mods.rows()) == 3 * std::uint64_t{vertexPatches.size()});
    Tables tables;
    tables.vertexPatches = vertexPatches;
    // Starts at 1, so at least one patch exists even when no vertex names a patch. For example,
    // vertex lists {0, 2} and {1} give 3 patches.
    std::uint64_t patchCount = 1;
    for (auto& patches : tables.vertexPatches) {
        // Sorting puts any duplicate patch of a vertex next to its twin, where adjacent_find sees
        // it and the argument check rejects the input.
        std::sort(patches.begin(), patches.end());
        WN_CHECK_ARGUMENT(std::adjacent_find(patches.begin(), patches.end()) == patches.end());
        if (!patches.empty()) {
            patchCount = std::max(patchCount, patches.back() + 1);
        }
    }
    std::vector<std::uint64_t> patchesPerVertex;
    for (auto const& patches : tables.vertexPatches) {
        patchesPerVertex.push_back(patches.size());
    }
    WN_CHECK_ARGUMENT(overlapsWithinBounds(patchesPerVertex));
    const auto patchVertices = patchVertexLists(tables.vertexPatches, patchCount);
    // Each patch's basis is made from its own vertices' rows, taken in the ascending order of
    // patchVertexLists, so a patch-local index names the same vertex everywhere.
    const Mods whole(mods);
    tables.patchMods.reserve(patchCount);
    for (auto const& vertices : patchVertices) {
        tables.patchMods.emplace_back(whole.subMods(vertices));
    }
    for (auto const& patches : tables.vertexPatches) {
        // Each vertex gets a blend weight of 1 per patch it is in, so getVertexOffset averages its
        // patches equally. Every overlap weight is also 1.
        tables.vertexWeights.emplace_back(patches.size(), 1.0);
    }
    tables.overlapWeights.assign(tables.vertexPatches.size(), 1.0f);
    return tables;
}

Patches::Patches(Version version, Tables tables)
    : version_(version), patchMods_(std::move(tables.patchMods)), vertexWeights_(std::move(tables.vertexWeights))
{
    // Only `patchMods` and `vertexWeights` were moved out of `tables`, so its vertex lists and
    // overlap weights can still be read here.
    auto const& vertexPatches = tables.vertexPatches;
    auto const& overlapWeights = tables.overlapWeights;
    const std::size_t patchCount = patchMods_.size();
    const std::size_t vertexCount = vertexPatches.size();

    const auto patchVertices = patchVertexLists(vertexPatches, patchCount);

    // The offsets are prefix sums of the patches' mods counts. For example, counts 4, 6 and 2 give
    // offsets 0, 4 and 10, and argsCount gives 12.
    argOffsets_.resize(patchCount);
    std::uint64_t offset = 0;
    for (std::size_t p = 0; p < patchCount; ++p) {
        argOffsets_[p] = offset;
        offset += patchMods_[p].modsCount();
    }

    vertexToLocal_.resize(vertexCount);
    // Patches are visited in ascending order, so each vertex's entries are sorted by patch, which
    // is what the binary search in getLocalSurfacePoints requires.
    for (std::uint64_t p = 0; p < patchCount; ++p) {
        for (std::uint64_t i = 0; i < patchVertices[p].size(); ++i) {
            vertexToLocal_[patchVertices[p][i]].push_back({p, i});
        }
    }

    // Keyed by (higher patch, lower patch), so each pair of patches yields one Overlapping, and
    // they come out ordered by patchA and then patchB. A vertex in k patches adds k(k−1)/2
    // entries, each carrying its overlap weight. For example, a vertex in patches 1, 3 and 4 adds
    // to (3,1), (4,1) and (4,3).
    std::map<std::pair<std::uint64_t, std::uint64_t>, Overlapping> byPair;
    for (std::size_t v = 0; v < vertexCount; ++v) {
        const double weight = overlapWeights[v];
        auto const& entries = vertexToLocal_[v];
        for (std::size_t first = 0; first < entries.size(); ++first) {
            for (std::size_t second = first + 1; second < entries.size(); ++second) {
                // Places the higher patch as A, so patchA always exceeds patchB and localA indexes
                // into patch A's vertices.
                const bool firstIsLarger = entries[first].patch > entries[second].patch;
                LocalVertexIdx const& hi = firstIsLarger ? entries[first] : entries[second];
                LocalVertexIdx const& lo = firstIsLarger ? entries[second] : entries[first];
                Overlapping& overlapping = byPair[{hi.patch, lo.patch}];
                overlapping.localA.push_back(hi.local);
                overlapping.localB.push_back(lo.local);
                overlapping.weights.push_back(weight);
            }
        }
    }
    overlappings_.reserve(byPair.size());
    for (auto& [key, overlapping] : byPair) {
        overlapping.patchA = key.first;
        overlapping.patchB = key.second;
        overlappings_.push_back(std::move(overlapping));
    }
}

bool Patches::overlapsWithinBounds(std::span<std::uint64_t const> patchesPerVertex)
{
    // Fails if any vertex is in more than MAX_PATCHES_PER_VERTEX patches, or if the pair count
    // exceeds MAX_OVERLAP_ENTRIES_PER_VERTEX per vertex on average. For example, counts 3, 2 and 1
    // give 3 + 1 + 0 = 4 entries. An empty span passes.
    std::uint64_t entries = 0;
    for (const std::uint64_t count : patchesPerVertex) {
        if (count > MAX_PATCHES_PER_VERTEX) {
            return false;
        }
        if (count > 1) {
            entries += count * (count - 1) / 2;
        }
    }
    return entries <= MAX_OVERLAP_ENTRIES_PER_VERTEX * patchesPerVertex.size();
}

Patches Patches::empty(std::uint64_t vertexCount)
{
    // Builds a basis with zero columns and puts every vertex in patch 0. The result is one patch
    // with no mods, an argsCount of 0, and vertex offsets that are always zero.
    return Patches(Eigen::MatrixXd::Zero(3 * static_cast<Eigen::Index>(vertexCount), 0),
                   std::vector<std::vector<std::uint64_t>>(vertexCount, std::vector<std::uint64_t>{0}));
}

std::uint64_t Patches::argsCount() const
{
    // Gives the total number of basis columns over all patches, or 0 with no patches.
    return patchMods_.empty() ? 0 : argOffsets_.back() + patchMods_.back().modsCount();
}

glm::dvec3 Patches::getVertexOffset(std::uint64_t vertex, wn::utils::View<double const> args) const
{
    WN_CHECK_ARGUMENT(vertex < verticesCount());
    WN_CHECK_ARGUMENT(args.size() == argsCount());
    glm::dvec3 sum(0.0);
    double total = 0.0;
    auto const& entries = vertexToLocal_[vertex];
    for (std::size_t k = 0; k < entries.size(); ++k) {
        Eigen::MatrixXd const& basis = patchMods_[entries[k].patch].matrix();
        // Views this patch's slice of `args`, starting at its offset and as wide as its basis.
        const Eigen::Map<const Eigen::VectorXd> patchArgs(args.data() + argOffsets_[entries[k].patch], basis.cols());
        const Eigen::Vector3d prediction = basis.middleRows(rowOf(entries[k].local), 3) * patchArgs;
        const double weight = vertexWeights_[vertex][k];
        // Each prediction is narrowed to float precision before it is weighted and summed.
        sum += weight *
            glm::dvec3(static_cast<float>(prediction.x()), static_cast<float>(prediction.y()),
                       static_cast<float>(prediction.z()));
        total += weight;
    }
    // A vertex in no patch, or with blend weights that cancel, has no defined mean: it does not move.
    return total == 0.0 ? glm::dvec3(0.0) : sum / total;
}

// Finds a bound on any coordinate of a patch prediction or of a blended vertex offset when every
// argument is within ±1. A row's prediction is at most the sum of its absolute basis values, and a
// blend Σwₖpₖ/Σwₖ is at most Σ|wₖ|·reachₖ/|Σwₖ|.
double Patches::reach() const
{
    // Per patch, the reach of each of its rows: the sum of the magnitudes of the row's basis values.
    std::vector<Eigen::VectorXd> rowReaches;
    rowReaches.reserve(patchMods_.size());
    double largest = 0.0;
    for (Mods const& mods : patchMods_) {
        rowReaches.push_back(mods.matrix().cwiseAbs().rowwise().sum());
        // A patch without vertices has an empty reach vector, and maxCoeff of an empty vector is
        // undefined, so it is skipped.
        if (rowReaches.back().size() != 0) {
            largest = std::max(largest, rowReaches.back().maxCoeff());
        }
    }
    for (std::size_t v = 0; v < verticesCount(); ++v) {
        auto const& entries = vertexToLocal_[v];
        double total = 0.0;
        glm::dvec3 weighted(0.0);
        for (std::size_t k = 0; k < entries.size(); ++k) {
            const double weight = vertexWeights_[v][k];
            total += weight;
            for (int c = 0; c < 3; ++c) {
                weighted[c] += std::abs(weight) * rowReaches[entries[k].patch](rowOf(entries[k].local) + c);
            }
        }
        // A total of 0 leaves the vertex where it is (getVertexOffset).
        if (total != 0.0) {
            for (int c = 0; c < 3; ++c) {
                largest = std::max(largest, weighted[c] / std::abs(total));
            }
        }
    }
    return largest;
}

std::vector<Patches::LocalSurfacePoint> Patches::getLocalSurfacePoints(wn::geo::SurfacePoint const& surfacePoint) const
{
    // An out-of-range vertex gives an empty result, the same as a triangle sharing no patch.
    for (int j = 0; j < 3; ++j) {
        if (surfacePoint.pointIds[j] >= verticesCount()) {
            return {};
        }
    }
    // Each vertex's list is in ascending patch order: the common patches are an ordered intersection.
    auto const& first = vertexToLocal_[surfacePoint.pointIds[0]];
    std::vector<LocalSurfacePoint> result;
    // Keeps each patch of the first vertex that the other two vertices are also in, recording all
    // three local indices. For example, vertices in {0,2}, {2,5} and {1,2} give one point, in
    // patch 2.
    for (LocalVertexIdx const& entry : first) {
        LocalSurfacePoint point{entry.patch, surfacePoint.bar, glm::ivec3(static_cast<int>(entry.local), 0, 0)};
        bool inAll = true;
        for (int j = 1; j < 3 && inAll; ++j) {
            auto const& entries = vertexToLocal_[surfacePoint.pointIds[j]];
            const auto found =
                std::lower_bound(entries.begin(), entries.end(), entry.patch,
                                 [](LocalVertexIdx const& e, std::uint64_t patch) { return e.patch < patch; });
            inAll = found != entries.end() && found->patch == entry.patch;
            if (inAll) {
                point.local[j] = static_cast<int>(found->local);
            }
        }
        if (inAll) {
            result.push_back(point);
        }
    }
    return result;
}

// Returns the 3 × modsCount derivative of the surface point's position in this patch with respect
// to its arguments: the barycentric blend of its three vertices' row blocks. Each local index must
// lie inside the patch.
Eigen::MatrixXd Patches::jacobianForLocalSurfacePoint(LocalSurfacePoint const& point) const
{
    WN_CHECK_ARGUMENT(point.patch < patchesCount());
    Mods const& mods = patchMods_[point.patch];
    for (int j = 0; j < 3; ++j) {
        WN_CHECK_ARGUMENT(point.local[j] >= 0 && static_cast<std::uint64_t>(point.local[j]) < mods.verticesCount());
    }
    Eigen::MatrixXd const& basis = mods.matrix();
    Eigen::MatrixXd jacobian = double(point.barycentric[0]) * basis.middleRows(rowOf(point.local[0]), 3);
    jacobian += double(point.barycentric[1]) * basis.middleRows(rowOf(point.local[1]), 3);
    jacobian += double(point.barycentric[2]) * basis.middleRows(rowOf(point.local[2]), 3);
    return jacobian;
}

// Returns the shared vertices' rows in patch A and in patch B (3 rows per shared vertex), with
// each vertex's rows in both matrices scaled by its overlap weight.
std::pair<Eigen::MatrixXd, Eigen::MatrixXd> Patches::jacForOverlapping(Overlapping const& overlapping) const
{
    WN_CHECK_ARGUMENT(overlapping.patchA < patchesCount() && overlapping.patchB < patchesCount());
    WN_CHECK_ARGUMENT(overlapping.localA.size() == overlapping.weights.size() &&
                      overlapping.localB.size() == overlapping.weights.size());
    Eigen::MatrixXd a = patchMods_[overlapping.patchA].subMods(overlapping.localA);
    Eigen::MatrixXd b = patchMods_[overlapping.patchB].subMods(overlapping.localB);
    for (std::size_t i = 0; i < overlapping.weights.size(); ++i) {
        a.middleRows(rowOf(i), 3) *= overlapping.weights[i];
        b.middleRows(rowOf(i), 3) *= overlapping.weights[i];
    }
    return {std::move(a), std::move(b)};
}

} // namespace mw::model
