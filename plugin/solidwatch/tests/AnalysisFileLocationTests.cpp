// Where a new analysis file goes: the host's disk-cache folder, the host version's folder, the
// computer's folder (made when missing) and a random file name.
#include "AnalysisFixture.h"

#include "framework/AegpGlobals.h"

#include <pluginlog_testing/RecordedLog.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace solidwatchtest;
namespace fs = std::filesystem;

class AnalysisFileLocation : public AnalysisFixture {
protected:
    // Lists every path under folder recursively, relative to it. An empty list means nothing was
    // created.
    std::vector<fs::path> everythingIn(const fs::path& folder)
    {
        std::vector<fs::path> found;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            found.push_back(fs::relative(entry.path(), folder));
        }
        return found;
    }

    // Records debug-and-above lines of the analysis log as "letter|text". Each take() returns the
    // lines recorded since the previous take().
    pluginlog_testing::RecordedLog log{"io.corvane.solidwatch.actions.analysis", logging::Severity::Debug};
};

TEST_F(AnalysisFileLocation, ChoosesTheVersionFolderTheHostHasAndMakesTheComputersFolder)
{
    struct Case {
        const char* name;
        bool beta;
        std::vector<std::string> existing; // version folders made before, under "Adobe"
        std::string versionFolder; // where the file goes
        bool missing; // the version folder doesn't exist
    };
    // For a 17.0.1 host, the three-part version folder is used when it exists, and the two-part
    // one otherwise. A beta host uses its own Beta folder.
    const Case cases[] = {
        {"only the short folder", false, {"After Effects/17.0"}, "After Effects/17.0", false},
        {"both folders", false, {"After Effects/17.0", "After Effects/17.0.1"}, "After Effects/17.0.1", false},
        {"neither folder", false, {}, "After Effects/17.0", true},
        {"a beta host",
         true,
         {"After Effects/17.0.1", "After Effects (Beta)/17.0.1"},
         "After Effects (Beta)/17.0.1",
         false},
    };
    // Incremented in each case, so each case expects a different file name.
    std::int32_t drawn = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Gives each case an empty cache folder, so folders made by earlier cases don't count.
        fs::remove_all(cacheFolder);
        fs::create_directories(cacheFolder);
        for (const std::string& folder : c.existing) {
            fs::create_directories(cacheFolder / "Adobe" / folder);
        }
        // Sets the host version for this case; only the beta flag changes between cases.
        framework::setAeVersion(framework::AEVersion{17, 0, 1, c.beta});
        drawInOrder({++drawn});

        const path::Path file = AnalysisManager::generateNewPrecalcPath();

        const fs::path version = cacheFolder / "Adobe" / c.versionFolder;
        const fs::path folder = version / "Disk Cache - Test Mac.noindex";
        EXPECT_EQ(file.text(), (folder / ("wn-" + std::to_string(drawn) + ".precalc")).string());
        EXPECT_TRUE(fs::is_directory(folder)) << "made with its parents";
        EXPECT_FALSE(fs::exists(file.text())) << "the core makes the file";
        std::vector<std::string> expected;
        // A missing version folder logs a warning, but the computer's folder is still made beneath
        // it.
        if (c.missing) {
            expected.push_back("W|cache directory " + version.string() + " doesn't exist");
        }
        expected.push_back("D|precalc directory " + folder.string() + " doesn't exist. Trying to create");
        EXPECT_EQ(log.take(), expected);

        // A second path in the same folder logs nothing, because the folder already exists.
        drawInOrder({7});
        EXPECT_EQ(AnalysisManager::generateNewPrecalcPath().text(), (folder / "wn-7.precalc").string());
        EXPECT_EQ(log.take(), std::vector<std::string>()) << "the folder is there now";
    }
}

TEST_F(AnalysisFileLocation, TheFileNumberIsTheDrawnNumberReadUnsigned)
{
    // The drawn int32 is read as unsigned. -1 becomes 4294967295, INT32_MIN becomes 2147483648,
    // and 0 stays 0.
    for (const auto& [drawn, name] : {std::pair{-1, "wn-4294967295.precalc"},
                                      std::pair{INT32_MIN, "wn-2147483648.precalc"}, std::pair{0, "wn-0.precalc"}}) {
        drawInOrder({drawn});
        EXPECT_EQ(fs::path(AnalysisManager::generateNewPrecalcPath().text()).filename(), name);
    }
}

// The cache turned off, an empty folder entry and a missing computer name each throw
// NullReferenceException. None of them create anything under the cache folder.
TEST_F(AnalysisFileLocation, WithoutADiskCacheFolderOrAComputerNameItFailsAndMakesNothing)
{
    drawInOrder({1, 2, 3});
    host.preferences().setDiskCache(false, cacheFolder.string());
    EXPECT_THROW(AnalysisManager::generateNewPrecalcPath(), utils::NullReferenceException);
    host.preferences().setDiskCache(true, "");
    EXPECT_THROW(AnalysisManager::generateNewPrecalcPath(), utils::NullReferenceException) << "an empty folder entry";
    host.preferences().setDiskCache(true, cacheFolder.string());
    appkit::setLocalizedHostName(std::nullopt);
    EXPECT_THROW(AnalysisManager::generateNewPrecalcPath(), utils::NullReferenceException);
    EXPECT_EQ(everythingIn(cacheFolder), std::vector<fs::path>());
}

} // namespace
