// The render context manager on real GL and the real core: one set of vertex arrays and buffers per
// topology, their attribute layout as GL reports it, the cache's bound, removal and failed builds.
#include "RenderTest.h"

#include "corvane/wn/GeoCreation.h"
#include "testsupport/CoreMesh.h"
#include "testsupport/FailureText.h"
#include "utils/Lifetime.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace rendertest;
using corvane::wn::Geo;
using framework::RenderContextManager;
using framework::RenderResources;
using testsupport::MeshData;

RenderContextManager& manager()
{
    // Dereferences the holder twice, which holds only while the shared resources are set up.
    return **framework::renderContextManager().resource();
}

const MeshData quad{{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}}};
// The triangle lies at z = 1, and its single face lists all three corners.
const MeshData triangle{{{0, 0, 1}, {1, 0, 1}, {0, 1, 1}}, {{0, 1, 2}}};

// The lines the GL call log shows when the resources' lifetime ends: newest first.
std::vector<std::string> deletionLines(const RenderResources& resources)
{
    const auto buffer = [](const opengl::GLBuffer& b) {
        // Builds the string the GL call log records for deleting this buffer's id.
        return "D|glDeleteBuffers([" + b.id().resource().toString() + "])";
    };
    const auto array = [](const opengl::GLVertexArray& a) {
        return "D|glDeleteVertexArrays([" + a.id().resource().toString() + "])";
    };
    // Each group is listed in reverse: last group first, and within a group the buffers newest
    // first, then the vertex array.
    return {buffer(resources.nonIndexedColored.highlighting),
            buffer(resources.nonIndexedColored.positions),
            array(resources.nonIndexedColored.vertexArray),
            buffer(resources.indexed.indices),
            buffer(resources.indexed.positions),
            array(resources.indexed.vertexArray),
            buffer(resources.nonIndexed.normals),
            buffer(resources.nonIndexed.positions),
            array(resources.nonIndexed.vertexArray)};
}

// One vertex attribute as GL reports it: enabled, components, type, normalised, source buffer.
struct Attribute {
    // Filled in the same order as the glGetVertexAttribiv queries; GL reports every field as an
    // integer.
    std::int32_t enabled, size, type, normalized, buffer;
    // Member-wise equality lets EXPECT_EQ compare whole vectors, and the stream operator prints
    // them on failure.
    friend bool operator==(const Attribute&, const Attribute&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Attribute& a)
    {
        return out << "{" << a.enabled << ", " << a.size << ", " << a.type << ", " << a.normalized << ", " << a.buffer
                   << "}";
    }
};

class RenderContextManagerOnGL : public SharedResourcesTest {
protected:
    // The geometries' lifetime is ended only after the base tear-down has run.
    void TearDown() override
    {
        SharedResourcesTest::TearDown();
        geometries.terminate();
    }

    Geo geometry(const std::vector<MeshData>& meshes, std::uint64_t topologyHash)
    {
        // Both hashes get the same value. The first one is the cache key, as the eviction test
        // shows by finding Hash{101} for the geometry made with 101.
        return Geo([&] { return testsupport::coreGeo(meshes); }, utils::Hash{topologyHash}, utils::Hash{topologyHash},
                   geometries.lifetime());
    }

    // Owns the lifetime of every geometry a test creates, and is terminated in TearDown.
    utils::LifetimeDefinition geometries;
};

TEST_F(RenderContextManagerOnGL, GeometriesOfOneTopologyShareOneSetOfResources)
{
    // One kind and segment counts, two sizes; then another kind.
    const Geo small = corvane::wn::createPlane(2, 3, 1, 1, utils::Hash{5}, utils::Hash{6}, geometries.lifetime());
    // Same kind and first hash 5 as the small plane, but different segment counts and second hash.
    const Geo large = corvane::wn::createPlane(2, 3, 4, 2, utils::Hash{5}, utils::Hash{7}, geometries.lifetime());
    const Geo cube = corvane::wn::createCube(1, 1, 1, 1, 1, 1, utils::Hash{8}, utils::Hash{8}, geometries.lifetime());
    struct Shared {
        bool sizesShare, kindsShare;
        std::size_t entries;
    };
    const Shared shared = inSharedContext([&] {
        const auto first = manager().get(small);
        const auto second = manager().get(large);
        const auto third = manager().get(cube);
        // Equal shared_ptrs mean the same resource set was returned.
        return Shared{first == second, first == third, manager().cache.size()};
    });
    EXPECT_TRUE(shared.sizesShare);
    EXPECT_FALSE(shared.kindsShare);
    EXPECT_EQ(shared.entries, 2u);
    // Each build generates three vertex arrays, one each for the non-indexed, indexed and coloured
    // sets, so two entries give 6.
    EXPECT_EQ(linesStartingWith(glCalls.take(), "D|glGenVertexArrays(1)").size(), 2u * 3u);
}

// What GL reports of each vertex array after a build, read past the checked calls.
TEST_F(RenderContextManagerOnGL, ABuildFixesTheAttributeLayoutAndUploadsTheIndicesOnce)
{
    constexpr std::uint32_t enabled = 0x8622, size = 0x8623, type = 0x8625, normalized = 0x886A, bufferBinding = 0x889F;
    constexpr std::int32_t glFloat = 0x1406;
    struct Layout {
        std::vector<Attribute> attributes;
        std::vector<Attribute> expected;
        std::int32_t elementBuffer, indicesBuffer;
        std::vector<std::uint32_t> indices;
        std::int32_t indicesUsage;
        std::int32_t currentProgram, ignoredFacesProgram;
        std::int32_t indexCount, lineVertexCount, faceless;
    };
    const Geo twoMeshes = geometry({quad, triangle}, 1);
    const Geo faceless = geometry({{{{0, 0, 0}, {1, 0, 0}}, {{0, 1}}}}, 2);
    // Discards earlier calls, so the uploads counted at the end come only from the builds below.
    glCalls.take();
    const Layout layout = inSharedContext([&] {
        const std::shared_ptr<RenderResources> resources = manager().get(twoMeshes);
        Layout found{};
        const auto bindVertexArray = rawGL<void(std::uint32_t)>("glBindVertexArray");
        const auto attribLocation = rawGL<std::int32_t(std::uint32_t, const char*)>("glGetAttribLocation");
        const auto vertexAttrib = rawGL<void(std::uint32_t, std::uint32_t, std::int32_t*)>("glGetVertexAttribiv");
        const auto attribute = [&](const opengl::GLVertexArray& array, const auto& holder, const char* name) {
            // Vertex attribute state belongs to the bound vertex array, so the array is bound
            // before each query.
            bindVertexArray(array.id().resource().id);
            // The location is asked of the program that draws this array, so it matches the
            // location the build used.
            const std::uint32_t location = attribLocation((**holder.resource()).programId()->id, name);
            Attribute a{};
            vertexAttrib(location, enabled, &a.enabled);
            vertexAttrib(location, size, &a.size);
            vertexAttrib(location, type, &a.type);
            vertexAttrib(location, normalized, &a.normalized);
            vertexAttrib(location, bufferBinding, &a.buffer);
            return a;
        };
        const auto expect = [&](const opengl::GLBuffer& buffer, std::int32_t components, bool isNormalized) {
            // The expected state is enabled, `components` floats, the normalised flag, and sourced
            // from this buffer's id.
            return Attribute{1, components, glFloat, isNormalized, std::int32_t(buffer.id().resource().id)};
        };
        const auto& r = *resources;
        found.attributes = {
            attribute(r.nonIndexed.vertexArray, framework::wireframeProgram(), "vPos"),
            attribute(r.nonIndexed.vertexArray, framework::wireframeProgram(), "vNorm"),
            attribute(r.indexed.vertexArray, framework::trianglesProgram(), "vPos"),
            attribute(r.nonIndexedColored.vertexArray, framework::ignoredFacesProgram(), "vPos"),
            attribute(r.nonIndexedColored.vertexArray, framework::ignoredFacesProgram(), "vHighlightingEnabled"),
        };
        found.expected = {expect(r.nonIndexed.positions, 3, false), expect(r.nonIndexed.normals, 3, true),
                          expect(r.indexed.positions, 3, false), expect(r.nonIndexedColored.positions, 3, false),
                          expect(r.nonIndexedColored.highlighting, 1, false)};

        // Binding the indexed array first means the reads into elementBuffer and from elementArray
        // concern that array's state.
        bindVertexArray(r.indexed.vertexArray.id().resource().id);
        constexpr std::uint32_t elementArray = 0x8893;
        found.elementBuffer = glInteger(0x8895);
        found.indicesBuffer = std::int32_t(r.indexed.indices.id().resource().id);
        found.indices.resize(r.indexCount);
        // Reads back indexCount 4-byte indices. With 9 indices this is 36 bytes, the same size as
        // the upload checked below.
        rawGL<void(std::uint32_t, std::intptr_t, std::intptr_t, void*)>("glGetBufferSubData")(
            elementArray, 0, std::intptr_t(found.indices.size() * 4), found.indices.data());
        rawGL<void(std::uint32_t, std::uint32_t, std::int32_t*)>("glGetBufferParameteriv")(elementArray, 0x8765,
                                                                                           &found.indicesUsage);
        // Unbinding keeps the later queries and builds from changing the indexed array.
        bindVertexArray(0);
        // The integer read here is compared with the ignored-faces program's id after the build.
        found.currentProgram = glInteger(0x8B8D);
        found.ignoredFacesProgram = std::int32_t((**framework::ignoredFacesProgram().resource()).programId()->id);
        found.indexCount = r.indexCount;
        found.lineVertexCount = r.lineVertexCount;
        // The faceless geometry has one face with two corners, and that face gives an index count
        // of 0.
        found.faceless = manager().get(faceless)->indexCount;
        return found;
    });
    EXPECT_EQ(layout.attributes, layout.expected);
    EXPECT_EQ(layout.elementBuffer, layout.indicesBuffer);
    // The quad's fan, then the triangle's corners after the quad's four points.
    EXPECT_EQ(layout.indices, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3, 4, 5, 6}));
    EXPECT_EQ(layout.indicesUsage, 0x88E4); // GL_STATIC_DRAW
    EXPECT_EQ(layout.currentProgram, layout.ignoredFacesProgram);
    EXPECT_EQ(layout.indexCount, 9);
    EXPECT_EQ(layout.lineVertexCount, 0);
    EXPECT_EQ(layout.faceless, 0);
    // Two uploads are expected because both twoMeshes and faceless were built inside the lambda.
    const std::vector<std::string> uploads = linesStartingWith(glCalls.take(), "D|glBufferData(");
    ASSERT_EQ(uploads.size(), 2u) << "one for each geometry's indices";
    // 36 bytes is 9 indices of 4 bytes each.
    EXPECT_EQ(uploads[0].rfind("D|glBufferData(ElementArray, 36, ", 0), 0u) << uploads[0];
    EXPECT_NE(uploads[0].find("StaticDraw)"), std::string::npos) << uploads[0];
}

TEST_F(RenderContextManagerOnGL, TheHundredAndFirstTopologyFirstDeletesTheGLObjectsOfAllHundred)
{
    std::vector<Geo> geos;
    // Every geometry gets a different topology hash, so each one makes its own cache entry.
    for (std::uint64_t hash = 1; hash <= 101; ++hash) {
        geos.push_back(geometry({triangle}, hash));
    }
    struct Outcome {
        std::vector<std::string> deletions;
        std::size_t entriesBefore, entriesAfter;
        bool newestCached;
    };
    const Outcome outcome = inSharedContext([&] {
        Outcome found{};
        for (std::size_t i = 0; i < 100; ++i) {
            // Gathers each entry's deletion lines in insertion order, oldest entry first.
            const std::vector<std::string> lines = deletionLines(*manager().get(geos[i]));
            found.deletions.insert(found.deletions.end(), lines.begin(), lines.end());
        }
        found.entriesBefore = manager().cache.size();
        // Clears the log, so it starts with whatever the 101st request does.
        glCalls.take();
        manager().get(geos[100]);
        found.entriesAfter = manager().cache.size();
        found.newestCached = manager().cache.contains(utils::Hash{101});
        return found;
    });
    EXPECT_EQ(outcome.entriesBefore, 100u);
    // The whole cache is emptied, not only the oldest entry; only the new topology remains.
    EXPECT_EQ(outcome.entriesAfter, 1u);
    EXPECT_TRUE(outcome.newestCached);
    // Entries oldest first, each entry's objects newest first, all before the new entry's first name.
    const std::vector<std::string> lines = glCalls.take();
    // The log must hold more lines than the deletions, because the new build follows them.
    ASSERT_GT(lines.size(), outcome.deletions.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + std::ptrdiff_t(outcome.deletions.size())),
              outcome.deletions);
    // The line right after the last deletion must be the new entry's first vertex-array
    // generation.
    EXPECT_EQ(lines[outcome.deletions.size()].rfind("D|glGenVertexArrays(1)", 0), 0u);
}

TEST_F(RenderContextManagerOnGL, RemoveDeletesOnlyItsEntryAndAnUnknownHashChangesNothing)
{
    const Geo first = geometry({quad}, 1);
    const Geo second = geometry({triangle}, 2);
    const auto [firstDeletions, secondDeletions] = inSharedContext([&] {
        return std::pair{deletionLines(*manager().get(first)), deletionLines(*manager().get(second))};
    });
    glCalls.take();

    // Hash 3 was never cached, so removing it must make no GL call.
    inSharedContext([] { manager().remove(utils::Hash{3}); });
    EXPECT_EQ(glCalls.take(), std::vector<std::string>{});
    inSharedContext([] { manager().remove(utils::Hash{1}); });
    // Removing hash 1 deletes exactly the quad entry's objects, in deletionLines order.
    EXPECT_EQ(glCalls.take(), firstDeletions);

    // As a reloaded model file has it done: a job posted without waiting.
    framework::postRenderResourcesRemoval(utils::Hash{2});
    // Expecting zero entries here relies on the posted removal having run before this read.
    EXPECT_EQ(inSharedContext([] { return manager().cache.size(); }), 0u);
    EXPECT_EQ(glCalls.take(), secondDeletions);
}

TEST_F(RenderContextManagerOnGL, AFailedBuildCachesNothingAndTheNextRequestBuildsAgain)
{
    const Geo geo = geometry({quad}, 1);
    struct Outcome {
        std::string failure;
        std::size_t entriesAfterFailure, entriesAfterRetry;
    };
    glCalls.take();
    const Outcome outcome = inSharedContext([&] {
        Outcome found{};
        // The wireframe holder loses its program, as it would between a failed set-up and its tear-down.
        framework::wireframeProgram().free();
        // Captures the failure message that get throws for this geometry.
        found.failure = testsupport::failureText([&] { manager().get(geo); });
        found.entriesAfterFailure = manager().cache.size();
        // Restores the program, so the retry can succeed.
        framework::wireframeProgram().use();
        manager().get(geo);
        found.entriesAfterRetry = manager().cache.size();
        return found;
    });
    EXPECT_EQ(outcome.failure, "The program holder holds no compiled program.");
    EXPECT_EQ(outcome.entriesAfterFailure, 0u);
    EXPECT_EQ(outcome.entriesAfterRetry, 1u);
    // Everything the failed build made was deleted again.
    const std::vector<std::string> lines = glCalls.take();
    const auto made = [&](const std::string& prefix) { return linesStartingWith(lines, prefix).size(); };
    // Two builds, the failed one and the retry, generate 3 vertex arrays and 6 buffers each. Only
    // the failed build's 3 arrays and 6 buffers are deleted.
    EXPECT_EQ(made("D|glGenVertexArrays(1)"), 6u);
    EXPECT_EQ(made("D|glDeleteVertexArrays("), 3u);
    EXPECT_EQ(made("D|glGenBuffers(1)"), 12u);
    EXPECT_EQ(made("D|glDeleteBuffers("), 6u);
}

TEST(RenderResourcesRemoval, WithNothingSetUpEndsWithoutFailureOrGLCallAndTakesNoHolder)
{
    gltest::GLCallLog glCalls;
    // Without a fixture nothing is set up. get() waits for the posted job and must not throw.
    EXPECT_NO_THROW(framework::postRenderResourcesRemoval(utils::Hash{1}).get());
    // All six counts stay zero, so the removal took no holder.
    EXPECT_EQ(counts(), (Counts{0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(glCalls.take(), std::vector<std::string>{});
}

} // namespace
