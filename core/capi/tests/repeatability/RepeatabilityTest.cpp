// The same inputs give bit-identical results on every run: a track, a refinement and a track from an
// analysis file, recorded as state texts and model matrices, twice in this process and once in a
// process of its own.
#include "support/RepeatableRuns.h"
#include "testsupport/BuildTree.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <cstdlib>
#include <string>

using namespace capi_test;

namespace {

class TemporaryFolder {
public:
    TemporaryFolder()
        : path(boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("capi-repeatable-%%%%-%%%%"))
    {
        boost::filesystem::create_directories(path);
    }
    TemporaryFolder(TemporaryFolder const&) = delete;
    ~TemporaryFolder() { boost::filesystem::remove_all(path); }

    std::string string() const { return path.string(); }
    std::string operator/(std::string const& name) const { return (path / name).string(); }

private:
    boost::filesystem::path path;
};

void expectSameRecords(RunRecords const& records, RunRecords const& first, char const* which)
{
    ASSERT_EQ(records.size(), first.size()) << which;
    for (auto const& [name, record] : first) {
        ASSERT_TRUE(records.contains(name)) << which << ": no " << name;
        EXPECT_TRUE(records.at(name) == record) << which << ": the " << name << " differs";
    }
}

} // namespace

TEST(Repeatability, TracksRefinementsAndAnalysisTracksAreTheSameInEveryRunAndProcess)
{
    const TemporaryFolder folder;
    const RunRecords first = recordRepeatableRuns(folder.string());
    ASSERT_EQ(first.size(), 3u);
    for (auto const& [name, record] : first)
        EXPECT_GT(record.size(), 16u * 64u) << name;
    expectSameRecords(recordRepeatableRuns(folder.string()), first, "a second run in this process");

    const std::string child = folder / "child";
    boost::filesystem::create_directories(child);
    const std::string command =
        testsupport::buildTreePath(REPEATABLE_RUNS_HELPER).string() + " '" + child + "' '" + (folder / "child-records") + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    expectSameRecords(readRunRecords(folder / "child-records"), first, "a run in another process");
}
