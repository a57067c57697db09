// The model-file and primitive caches and the model-file geometry input, over OBJ files that the core
// imports.
#include "ModelFiles.h"

#include "components/geo/GeoManager.h"
#include "components/inputs/PathGeoInput.h"
#include "corvane/wn/Errors.h"
#include "corvane/wn/GeoCreation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using components_test::coreHasGeo;
using components_test::pathHash;
using components_test::pointsOf;
using corvane::wn::Geo;

// Works on the one shared GeoManager. The `caches` member is there so each test runs against
// emptied caches and leaves none behind.
class GeoManagerTest : public ::testing::Test {
protected:
    path::Path modelFile(const std::string& name)
    {
        // Each call writes a fresh box OBJ under the test folder and returns its path in the
        // plugin's path type.
        const std::filesystem::path file = folder / name;
        components_test::writeBox(file, 1, 2, 3);
        return path::toPath(file.string());
    }

    components_test::EmptiedCaches caches;
    geo::GeoManager& manager = geo::geoManager();
    std::filesystem::path folder = components_test::testFolder();
};

TEST_F(GeoManagerTest, PathHashesStartFromOneAndTakeBytesAsSigned)
{
    // A fixed value for a plain ASCII path.
    EXPECT_EQ(pathHash("/a/b"), 2418470u);
    // The expected value follows a start of 1 and, per byte, a multiply by 31 plus the byte read
    // as signed. So both non-ASCII bytes add negative amounts and the result wraps into a large
    // unsigned number.
    EXPECT_EQ(pathHash("\xc3\xa9"), static_cast<std::uint64_t>(std::int64_t{(31 - 61) * 31 - 87}));
}

TEST_F(GeoManagerTest, EqualPathsShareOneImportThatKeepsItsContentWhenTheFileChanges)
{
    const path::Path path = modelFile("box.obj");
    const Geo first = manager.get(path);
    const std::size_t boxPoints = pointsOf(first.toImplPointer());
    // Overwrites the file after the first import, to show that the cache does not read it again.
    components_test::writeTriangle(folder / "box.obj");

    const Geo second = manager.get(path::toPath(path.text()));
    EXPECT_EQ(second.toImplPointer(), first.toImplPointer());
    EXPECT_EQ(pointsOf(second.toImplPointer()), boxPoints);
    utils::LifetimeDefinition direct;
    // A direct load outside the cache does see the new file, proving that the cached import kept
    // the old content. Its lifetime is ended right after, releasing that geometry.
    EXPECT_NE(pointsOf(corvane::wn::loadGeo(path, direct.lifetime()).toImplPointer()), boxPoints);
    direct.terminate();

    // Both hashes come from the path text alone, not from the file's content.
    EXPECT_EQ(first.topologyHash(), (utils::Hash{pathHash(path.text())}));
    EXPECT_EQ(first.geometryHash(), (utils::Hash{pathHash(path.text())}));
    EXPECT_EQ(manager.modelFileCache().size(), 1u);
}

TEST_F(GeoManagerTest, TextsNamingOneFileAreEntriesOfTheirOwn)
{
    const path::Path absolute = modelFile("box.obj");
    std::filesystem::create_symlink(folder / "box.obj", folder / "link.obj");
    const std::vector<path::Path> paths{absolute, path::toPath((folder / "link.obj").string()),
                                        path::toPath(std::filesystem::relative(folder / "box.obj").string())};
    // The third text must be relative, or it could equal the absolute one.
    ASSERT_NE(paths[2].text().front(), '/');

    std::vector<const wn_Geo*> handles;
    for (const path::Path& path : paths) {
        const Geo geo = manager.get(path);
        EXPECT_EQ(geo.geometryHash(), (utils::Hash{pathHash(path.text())})) << path.text();
        EXPECT_EQ(geo.topologyHash(), geo.geometryHash());
        handles.push_back(geo.toImplPointer());
    }
    // Three texts give three imports with three hashes: the cache compares texts, not resolved
    // files.
    EXPECT_EQ(manager.modelFileCache().size(), 3u);
    EXPECT_NE(handles[0], handles[1]);
    EXPECT_NE(handles[0], handles[2]);
    EXPECT_NE(handles[1], handles[2]);
}

TEST_F(GeoManagerTest, AFailedImportStoresNothingAndTheNextAskImportsAgain)
{
    const path::Path path = path::toPath((folder / "later.obj").string());
    try {
        // A missing file must throw the core's exception with a non-empty message.
        manager.get(path);
        ADD_FAILURE() << "a missing file was imported";
    } catch (const corvane::wn::CorvaneCException& e) {
        EXPECT_FALSE(std::string(e.what()).empty());
    }
    EXPECT_FALSE(manager.modelFileCache().contains(path));

    components_test::writeBox(folder / "later.obj", 1, 1, 1);
    // Once the file exists, the same path imports and is cached, so the failure was not
    // remembered.
    EXPECT_TRUE(coreHasGeo(manager.get(path).toImplPointer()));
    EXPECT_TRUE(manager.modelFileCache().contains(path));
}

TEST_F(GeoManagerTest, ADroppedPathIsImportedAnewWithTheSameHashes)
{
    const path::Path path = modelFile("box.obj");
    const Geo first = manager.get(path);
    const wn_Geo* firstHandle = first.toImplPointer();
    components_test::writeTriangle(folder / "box.obj");

    manager.modelFileCache().remove(path);
    // Removing the entry releases its core geometry.
    EXPECT_FALSE(coreHasGeo(firstHandle));
    const Geo second = manager.get(path);
    EXPECT_EQ(pointsOf(second.toImplPointer()), 3u);
    // The re-import reads the rewritten triangle (3 points) yet keeps both hashes, because they
    // derive from the path.
    EXPECT_EQ(second.geometryHash(), first.geometryHash());
    EXPECT_EQ(second.topologyHash(), first.topologyHash());
}

TEST_F(GeoManagerTest, TheStartLifetimeClearsTheModelFilesButKeepsThePrimitives)
{
    utils::LifetimeDefinition process;
    // Ties the model-file cache to this lifetime. Ending it must empty that cache, while
    // primitives are not tied to it.
    manager.start(process.lifetime());
    const Geo file = manager.get(modelFile("box.obj"));
    const Geo plane = manager.primitiveCache().getOrLoad(utils::Hash{7}, [](const utils::Lifetime& entry) {
        return corvane::wn::createPlane(1, 1, 1, 1, utils::Hash{7}, utils::Hash{7}, entry);
    });
    const wn_Geo* fileHandle = file.toImplPointer();

    process.terminate();
    EXPECT_EQ(manager.modelFileCache().size(), 0u);
    EXPECT_FALSE(coreHasGeo(fileHandle));
    EXPECT_EQ(manager.primitiveCache().size(), 1u);
    EXPECT_TRUE(coreHasGeo(plane.toImplPointer()));
}

TEST_F(GeoManagerTest, TheThirtyFirstPrimitiveReleasesAllThirtyBeforeItIsBuilt)
{
    // Shared with the entries' release actions: the fixture empties the cache after this body ends.
    const auto released = std::make_shared<int>(0);
    const auto build = [&](std::uint64_t key) {
        return manager.primitiveCache().getOrLoad(utils::Hash{key}, [&, key](const utils::Lifetime& entry) {
            entry.defer([released] { ++*released; });
            // Keys 0 to 29 are built with no releases yet. Key 30 must find all thirty released
            // before its own build starts.
            EXPECT_EQ(*released, key < 30 ? 0 : 30) << "building " << key;
            return corvane::wn::createPlane(1, 1, 1, 1, utils::Hash{key}, utils::Hash{key}, entry);
        });
    };
    std::vector<const wn_Geo*> handles;
    for (std::uint64_t key = 0; key < 30; ++key) {
        handles.push_back(build(key).toImplPointer());
    }
    // A second ask for a cached key returns the same geometry without building.
    EXPECT_EQ(build(5).toImplPointer(), handles[5]);
    EXPECT_EQ(*released, 0);

    const wn_Geo* thirtyFirst = build(30).toImplPointer();
    EXPECT_EQ(*released, 30);
    // After the flush only the thirty-first primitive remains.
    EXPECT_EQ(manager.primitiveCache().size(), 1u);
    // The new geometry may take the address of a deleted one.
    EXPECT_FALSE(coreHasGeo(handles[handles[0] == thirtyFirst ? 1 : 0]));
}

TEST_F(GeoManagerTest, APathInputAnswersNoneWithoutAPathOrWhenTheImportFails)
{
    // With no path there is no geometry, and the cache is not touched.
    EXPECT_FALSE(components::inputs::PathGeoInput(std::nullopt).geo());
    EXPECT_EQ(manager.modelFileCache().size(), 0u);

    const path::Path path = path::toPath((folder / "broken.obj").string());
    std::ofstream(folder / "broken.obj") << "this is not a model\n";
    components::inputs::PathGeoInput input(path);
    // A failed import yields none instead of throwing, and stores nothing.
    EXPECT_FALSE(input.geo());
    EXPECT_EQ(manager.modelFileCache().size(), 0u);

    components_test::writeBox(folder / "broken.obj", 1, 1, 1);
    // The same input succeeds once the file is valid, returning the manager's cached geometry, so
    // an earlier failure is not kept.
    const std::optional<Geo> geo = input.geo();
    ASSERT_TRUE(geo);
    EXPECT_EQ(geo->toImplPointer(), manager.get(path).toImplPointer());
}

} // namespace
