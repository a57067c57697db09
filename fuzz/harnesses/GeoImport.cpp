// Geometry import through the library's entry point: the first byte picks the file's extension (OBJ,
// FBX or Collada), the rest is the file.
#include "FuzzSupport.h"

#include "wn/Exceptions.h"
#include "wn/utils/GeoFiles.h"

#include <array>

// Assimp inflates FBX arrays through zlib, which is built without frame pointers: the fast unwinder
// stops inside zlib, and a leak Assimp leaves there would be reported without the Assimp frame the
// leak suppressions name. Allocation stacks are therefore taken the slow, complete way here.
extern "C" const char* __asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    static constexpr std::array<const char*, 3> names{"model.obj", "model.fbx", "model.dae"};
    const auto path = fuzz::writeTempFile(fuzz::textOf(data + 1, size - 1), names[data[0] % names.size()]);
    try {
        wn::utils::loadGeo(path);
    } catch (const wn::exceptions::AbsentGeoException&) {
    }
    return 0;
}
