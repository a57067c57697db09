// Rigged geometry: the bind-pose copy and lazy posing by linear blend skinning.
#include "wn/geo/RiggedGeo.h"

#include "wn/geo/AttributeType.h"

#include <glm/matrix.hpp>

#include <algorithm>

namespace wn::geo {
namespace {

// Builds the bind-pose snapshot that skinning starts from: all points, the normals of every mesh
// in one flat list, each point's bone influences and, per point, which flat normals move with it.
// Without bones it returns empty, and posing never reads it.
detail::Untransformed buildBindCopy(const Geo& geo, const std::vector<Bone>& bones)
{
    detail::Untransformed bind;
    if (bones.empty())
        return bind;
    // Points are numbered across all meshes. A bone weight for vertex `v` of mesh `m` lands on
    // `cumulativePointsCount(m) + v`; for example, vertex 5 of mesh 1 after a 100-point mesh 0
    // becomes point 105.
    bind.points = geo.geoVertices();
    for (std::size_t m = 0; m < geo.meshesCount(); ++m)
        bind.normals.insert(bind.normals.end(), geo.mesh(m).nBegin(), geo.mesh(m).nEnd());

    bind.influences.resize(bind.points.size());
    for (std::size_t b = 0; b < bones.size(); ++b) {
        // The weight is folded into the mesh's offset matrix here, so skinning only has to
        // multiply by the bone's global matrix and sum.
        const Bone& bone = bones[b];
        for (std::size_t m = 0; m < bone.weights.size(); ++m)
            for (const auto& [vertex, weight] : bone.weights[m])
                bind.influences[geo.cumulativePointsCount(m) + vertex].push_back(
                    {weight, b, weight * bone.offsetMatrices[m]});
    }

    // `normalsOfPoint[p]` lists the flat-normal indices point `p` owns, and `normal` is the
    // running start of the current mesh's normals. Point-based meshes have one normal per point at
    // the same offset. Face-vertex meshes have one normal per corner, so a point shared by three
    // faces owns three normals.
    std::vector<std::vector<std::uint64_t>> normalsOfPoint(bind.points.size());
    std::uint64_t normal = 0;
    for (std::size_t m = 0; m < geo.meshesCount(); ++m) {
        const Mesh& mesh = geo.mesh(m);
        const std::size_t offset = geo.cumulativePointsCount(m);
        switch (mesh.normalsAttribute()) {
        case AttributeType::POINT_BASED:
            for (std::size_t i = 0; i < mesh.pointsCount(); ++i)
                normalsOfPoint[offset + i].push_back(normal + i);
            normal += mesh.pointsCount();
            break;
        case AttributeType::FACE_VERTEX_BASED:
            for (std::size_t f = 0; f < mesh.facesCount(); ++f)
                for (const std::uint32_t point : mesh.face(f))
                    normalsOfPoint[offset + point].push_back(normal++);
            break;
        default:
            // Normals kept in a mesh without normals belong to no point; step over them so that
            // the following meshes stay aligned with the flat normals list.
            normal += mesh.normalsCount();
            break;
        }
    }
    // Flattened in compressed form: the normals of point `e` are `normalIndices[normalEnds[e-1] ..
    // normalEnds[e])`, starting at 0 for the first point.
    bind.normalEnds.reserve(bind.points.size());
    for (const auto& indices : normalsOfPoint) {
        bind.normalIndices.insert(bind.normalIndices.end(), indices.begin(), indices.end());
        bind.normalEnds.push_back(bind.normalIndices.size());
    }
    return bind;
}

// Rounds to float precision (the build keeps g++'s straight-line vectoriser off, which would drop it).
double toFloatPrecision(double value)
{
    // The cast to float and back throws away every bit of the double beyond float precision.
    return static_cast<float>(value);
}

// Compares element by element: a NaN in either matrix makes them differ, and -0 equals 0.
bool sameElements(const glm::mat4& a, const glm::mat4& b)
{
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            if (!(a[c][r] == b[c][r]))
                return false;
    return true;
}

} // namespace

// `bindCopy_` reads `geometry_`, so `geometry_` must be initialised first. It takes the `bones`
// parameter, which is still intact only if `bones_` is initialised after `bindCopy_`. Members are
// initialised in declaration order, not in the order this list gives.
RiggedGeo::RiggedGeo(Geo geo, std::vector<Bone> bones, const GeoNode& nodeTree, std::vector<glm::mat4> localTransforms,
                     bool posedInput)
    : geometry_(std::move(geo)), poseCache_(bones.size()), stale_(!bones.empty()),
      bindCopy_(buildBindCopy(geometry_, bones)), localTransforms_(std::move(localTransforms)),
      bones_(std::move(bones)), nodeTree_(nodeTree), bonesForest_()
{
    for (std::size_t b = 0; b < bones_.size(); ++b)
        boneIndexByName_.emplace(bones_[b].name, b);
    bonesForest_ = buildBonesForest(boneIndexByName_, nodeTree_);
    // Pads missing local transforms with identity and drops surplus ones, so there is exactly one
    // entry per bone.
    localTransforms_.resize(bones_.size(), glm::mat4(1.0f));
    // For input that is already posed, the inverse of each point's skinning matrix maps the
    // snapshot back to rest pose in `geometry_`. The bind copy is then rebuilt from that rest
    // pose.
    if (!bones_.empty() && posedInput) {
        doReacalculateGeo(true);
        bindCopy_ = buildBindCopy(geometry_, bones_);
    }
}

void RiggedGeo::setLocalTransform(std::uint64_t boneIdx, const glm::mat4& transform)
{
    glm::mat4& stored = localTransforms_[boneIdx];
    // An identical transform leaves `stale_` alone, so setting the same pose again does not
    // trigger a rebuild.
    if (sameElements(stored, transform))
        return;
    stored = transform;
    stale_ = true;
}

const Geo& RiggedGeo::transformed() const
{
    // The rebuild is lazy: any number of `setLocalTransform` calls cost one recomputation here,
    // even though the method is const.
    if (stale_) {
        doReacalculateGeo(false);
        stale_ = false;
    }
    return geometry_;
}

// Skins a single point in double precision from caller-supplied globals, without touching
// `poseCache_` or `geometry_`; each coordinate is then rounded to float precision.
glm::dvec3 RiggedGeo::transformedPoint(std::uint64_t pointIdx, const std::vector<glm::dmat4>& globals) const
{
    if (bones_.empty())
        return glm::dvec3(geometry_.point(pointIdx));
    const glm::dmat4 t = detail::getPointTransform(globals, bindCopy_.influences[pointIdx]);
    const glm::dvec4 r = t * glm::dvec4(glm::dvec3(bindCopy_.points[pointIdx]), 1.0);
    return {toFloatPrecision(r.x), toFloatPrecision(r.y), toFloatPrecision(r.z)};
}

BoneTransforms<double> RiggedGeo::calculateGlobalTransforms(const std::vector<glm::dmat4>& localTransforms) const
{
    BoneTransforms<double> table(localTransforms.size());
    // The walk starts from identity at the root, and the table has one slot per entry of
    // `localTransforms`.
    detail::processNode(nodeTree_, table, glm::dmat4(1.0), localTransforms, boneIndexByName_);
    return table;
}

void RiggedGeo::recalculateGlobalTransforms() const
{
    BoneTransforms<float> table(localTransforms_.size());
    detail::processNode(nodeTree_, table, glm::mat4(1.0f), localTransforms_, boneIndexByName_);
    poseCache_ = std::move(table);
}

// Point `e` of `geometry_` (counted across meshes) pairs with entry `e` of the bind copy. Normals
// are skinned into a temporary list, then written back mesh by mesh in the same flat order
// `buildBindCopy` used.
void RiggedGeo::doReacalculateGeo(bool inverse) const
{
    if (bones_.empty())
        return;
    recalculateGlobalTransforms();
    std::vector<glm::vec3> normals(bindCopy_.normals.size(), glm::vec3(0.0f));
    std::size_t e = 0;
    std::uint64_t normalBegin = 0;
    for (auto point = geometry_.pBegin(); point != geometry_.pEnd(); ++point, ++e) {
        glm::mat4 t = detail::getPointTransform(poseCache_.globals, bindCopy_.influences[e]);
        if (inverse)
            t = glm::inverse(t);
        *point = glm::vec3(t * glm::vec4(bindCopy_.points[e], 1.0f));
        const std::uint64_t normalEnd = bindCopy_.normalEnds[e];
        for (std::uint64_t k = normalBegin; k < normalEnd; ++k) {
            const std::uint64_t n = bindCopy_.normalIndices[k];
            // With w = 0 the translation drops out, so a normal is only rotated and scaled, never
            // renormalised.
            normals[n] = glm::vec3(t * glm::vec4(bindCopy_.normals[n], 0.0f));
        }
        normalBegin = normalEnd;
    }
    auto next = normals.begin();
    for (std::size_t m = 0; m < geometry_.meshesCount(); ++m)
        for (auto n = geometry_.mesh(m).nBegin(); n != geometry_.mesh(m).nEnd(); ++n)
            *n = *next++;
}

void RiggedGeo::optimizeNodesTree()
{
    // Non-bone nodes are collapsed first; only then are the non-bone leaves left behind removed.
    detail::collapseNonBoneNodes(boneIndexByName_, nodeTree_);
    detail::removeNonBoneLeaves(boneIndexByName_, nodeTree_);
}

} // namespace wn::geo
