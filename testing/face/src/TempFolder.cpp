// Temporary test folders.
#include "face_testing/TempFolder.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace face_testing {

TempFolder::TempFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "corvane-face-XXXXXX").string();
    // mkdtemp fills in the trailing XXXXXX in place and creates the folder, which is why the path
    // string must stay writable.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary folder");
    }
    folder = pattern;
}

TempFolder::~TempFolder()
{
    // The error_code overload keeps the destructor from throwing; a failed removal is ignored.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

} // namespace face_testing
