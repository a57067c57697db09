// Our binary FBX reader: the bytes of a face-mesh or geometry file. A document that decodes encodes
// again into a file that decodes and encodes to the same bytes (bytes, not documents: a NaN property
// never equals itself).
#include "FuzzSupport.h"

#include "fbx/Binary.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fbx::Document document;
    try {
        document = fbx::decodeBinary(fuzz::textOf(data, size));
    } catch (const fbx::FormatError&) {
        return 0;
    }
    const std::string encoded = fbx::encodeBinary(document);
    FUZZ_CHECK(fbx::encodeBinary(fbx::decodeBinary(encoded)) == encoded);
    return 0;
}
