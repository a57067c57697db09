// Where the build and source trees lie, from the running executable's own folder and the relative paths
// its generated source holds (corvane_tests).
#include "testsupport/BuildTree.h"

#include <stdexcept>
#include <system_error>

extern char const corvaneTestName[];
extern char const corvaneBuildTreeFromExecutable[];
extern char const corvaneSourceTreeFromBuildTree[];

namespace testsupport {
namespace {

const std::filesystem::path& buildTree()
{
    static const std::filesystem::path tree = [] {
        std::error_code error;
        const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
        if (error)
            throw std::runtime_error("cannot find the running test executable: " + error.message());
        return (executable.parent_path() / corvaneBuildTreeFromExecutable).lexically_normal();
    }();
    return tree;
}

} // namespace

std::string_view testExecutableName()
{
    return corvaneTestName;
}

std::filesystem::path buildTreePath(std::string_view relative)
{
    return (buildTree() / relative).lexically_normal();
}

std::filesystem::path sourceTreePath(std::string_view relative)
{
    return (buildTree() / corvaneSourceTreeFromBuildTree / relative).lexically_normal();
}

} // namespace testsupport
