/*
 * Checks the FBX binary encoder and decoder in fbx/Binary.h against hand-built byte strings and
 * against each other. Small helpers spell out little-endian integers and the fixed file footer, so
 * two tests can compare encodeBinary's whole output byte for byte, once with 32-bit record fields
 * (version 7400) and once with 64-bit ones (version 7500). Further tests pin encodeNode's record
 * layout and array storage, both raw and as zlib streams. Others check round trips of every
 * property type, and that truncated, claimed-too-large or too deeply nested input ends in
 * fbx::FormatError, while corrupted bytes may also still decode.
 */
#include "fbx/Binary.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>

namespace {

using fbx::Document;
using fbx::Node;

// Each int becomes one char, so values above 127 keep their low byte: 0xfa becomes the byte 0xfa.
std::string bytes(std::initializer_list<int> values)
{
    std::string out;
    for (const int v : values)
        out.push_back(static_cast<char>(v));
    return out;
}

// Little-endian: u32(7400) gives the bytes 0xe8, 0x1c, 0x00, 0x00.
std::string u32(std::uint32_t v)
{
    return bytes({int(v & 0xff), int(v >> 8 & 0xff), int(v >> 16 & 0xff), int(v >> 24)});
}
// Low 32 bits first, then the high 32 bits, as the 8-byte record fields in the 7500 test below
// expect.
std::string u64(std::uint64_t v)
{
    return u32(static_cast<std::uint32_t>(v)) + u32(static_cast<std::uint32_t>(v >> 32));
}

// One top-level node "Ab" holding an int32 7 and one child "C" holding the string "x"; both
// exact-byte tests encode it.
Document smallDocument(std::uint32_t version)
{
    Node child{"C", {std::string("x")}, {}};
    Node parent{"Ab", {std::int32_t{7}}, {child}};
    return Document{version, {parent}};
}

// The footer that follows the top-level null record at the given offset has a fixed 16-byte block
// and four zeros. Zero padding then puts the version field on a 16-byte boundary, and the version,
// 120 zeros and a second fixed block follow. With offset 93 the first two parts end at 113, so 15
// padding bytes bring it to 128; a sum already on a boundary gets a full 16.
std::string footer(std::size_t offset, std::uint32_t version)
{
    std::string out =
        bytes({0xfa, 0xbc, 0xab, 0x09, 0xd0, 0xc8, 0xd4, 0x66, 0xb1, 0x76, 0xfb, 0x83, 0x1c, 0xf7, 0x26, 0x7e});
    out += std::string(4, '\0');
    out += std::string(16 - (offset + out.size()) % 16, '\0');
    out += u32(version) + std::string(120, '\0');
    out += bytes({0xf8, 0x5a, 0x8c, 0x6a, 0xde, 0xf5, 0xd9, 0x7e, 0xec, 0xe9, 0x0c, 0xe3, 0x75, 0x8f, 0x29, 0x0b});
    return out;
}

TEST(FbxBinary, SmallDocumentHasExactBytesWithNarrowOffsets)
{
    // The 23-byte magic with its NUL and 0x1a, plus the 4-byte version, puts the first record at
    // offset 27.
    std::string expected("Kaydara FBX Binary  \0\x1a\0", 23);
    expected += u32(7400);
    // "Ab" at 27: 15 header bytes, 'I' 7; child "C" at 47: 14 header bytes, 'S' "x"; null record.
    expected += u32(80) + u32(1) + u32(5) + bytes({2}) + "Ab" + "I" + u32(7);
    // The child ends at 47 + 14 + 6 = 67; the parent's end offset 80 is 67 plus the 13-byte null
    // record that closes its child list.
    expected += u32(67) + u32(1) + u32(6) + bytes({1}) + "C" + "S" + u32(1) + "x";
    // Closes the child list of "Ab" (67 to 80); leaf "C" has properties and no children, so it
    // gets no null record of its own.
    expected += std::string(13, '\0');
    // Ends the top-level list at 93, where the footer starts.
    expected += std::string(13, '\0');
    ASSERT_EQ(expected.size(), 93u);
    expected += footer(expected.size(), 7400);
    EXPECT_EQ(fbx::encodeBinary(smallDocument(7400)), expected);
}

TEST(FbxBinary, SmallDocumentHasExactBytesWithWideOffsets)
{
    std::string expected("Kaydara FBX Binary  \0\x1a\0", 23);
    expected += u32(7500);
    // "Ab" at 27: 27 header bytes + 5; child "C" at 59: 26 header bytes + 6; null records of 25 bytes.
    expected += u64(116) + u64(1) + u64(5) + bytes({2}) + "Ab" + "I" + u32(7);
    expected += u64(91) + u64(1) + u64(6) + bytes({1}) + "C" + "S" + u32(1) + "x";
    // 25 zero bytes close the children of "Ab" (91 to 116); the next 25 close the top level at
    // 141, where the footer starts.
    expected += std::string(25, '\0');
    expected += std::string(25, '\0');
    expected += footer(expected.size(), 7500);
    EXPECT_EQ(fbx::encodeBinary(smallDocument(7500)), expected);
}

TEST(FbxBinary, NodeWithoutPropertiesAlwaysGetsANestedBlock)
{
    Node empty{"E", {}, {}};
    // Starting at offset 100, the end offset is 100 + 13 + 1 + 13 = 127: a node with neither
    // properties nor children still ends with a null record.
    EXPECT_EQ(fbx::encodeNode(empty, 7400, 100), u32(127) + u32(0) + u32(0) + bytes({1}) + "E" + std::string(13, '\0'));
    // The fourth Node field forces the null record even though this node has a property and no
    // children. 'Y' marks an int16, -2 is 0xfe 0xff little-endian, and the end offset is 0 + 14 +
    // 3 + 13 = 30.
    Node flagged{"F", {std::int16_t{-2}}, {}, true};
    EXPECT_EQ(fbx::encodeNode(flagged, 7400, 0),
              u32(30) + u32(1) + u32(3) + bytes({1}) + "F" + "Y" + bytes({0xfe, 0xff}) + std::string(13, '\0'));
}

TEST(FbxBinary, UncompressedArrayStoresCountEncodingAndLittleEndianElements)
{
    Node node{"V", {std::vector<std::int32_t>{1, -1}}, {}};
    // The 8 bytes of array data stay under the 1000-byte threshold, so encoding is 0 and the
    // stored length 8 is the raw size. The 14 skipped bytes are the 13-byte header plus the
    // one-letter name.
    const std::string record = fbx::encodeNode(node, 7400, 0, {.compressArraysFromBytes = 1000});
    EXPECT_EQ(record.substr(14), "i" + u32(2) + u32(0) + u32(8) + u32(1) + u32(0xffffffff));
}

TEST(FbxBinary, LargeArraysAreStoredAsZlibStreams)
{
    std::vector<double> values(200);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = 0.5 * static_cast<double>(i);
    // With default options, 200 doubles (1600 bytes) come out with encoding 1. After header, name
    // and type code (15 bytes) come count, encoding and stored length, then exactly stored bytes
    // of zlib data; there is no null record, since the node has no children and no flag.
    const std::string record = fbx::encodeNode(Node{"V", {values}, {}}, 7400, 0);
    const char* array = record.data() + 15;
    ASSERT_EQ(record[14], 'd');
    std::uint32_t count, encoding, stored;
    std::memcpy(&count, array, 4);
    std::memcpy(&encoding, array + 4, 4);
    std::memcpy(&stored, array + 8, 4);
    EXPECT_EQ(count, 200u);
    EXPECT_EQ(encoding, 1u);
    ASSERT_EQ(record.size(), 15u + 12u + stored);
    std::vector<double> inflated(200);
    uLongf size = sizeof(double) * 200;
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(inflated.data()), &size, reinterpret_cast<const Bytef*>(array + 12),
                         stored),
              Z_OK);
    EXPECT_EQ(inflated, values);
}

// Covers each scalar property type, a string with an embedded NUL (hence the explicit length 11),
// raw bytes, each array type including an empty one, a 500-double array, an empty string, a
// childless node without properties, and a second top-level node.
Document everyPropertyType(std::uint32_t version)
{
    std::vector<double> longArray(500, 1.25);
    longArray[3] = -7.0;
    Node leaf{"Leaf",
              {true, false, std::int16_t{-300}, std::int32_t{-70000}, std::int64_t{-(std::int64_t{1} << 40)}, 1.5f,
               -2.25, std::string("Name\0\x01Model", 11), fbx::Bytes{{0, 255, 7}}},
              {}};
    Node arrays{"Arrays",
                {std::vector<bool>{true, false, true}, std::vector<std::int32_t>{3, -4},
                 std::vector<std::int64_t>{std::int64_t{1} << 50}, std::vector<float>{0.25f}, std::vector<double>{},
                 longArray},
                {},
                true};
    Node empty{"Empty", {}, {}};
    Node root{"Root", {std::string()}, {leaf, arrays, empty}};
    return Document{version, {root, Node{"Second", {std::int32_t{2}}, {}}}};
}

TEST(FbxBinary, EveryPropertyTypeRoundTrips)
{
    // Versions lie on both sides of the 7400/7500 layout change shown above; thresholds 0, 128 and
    // 2^30 vary which arrays are stored as zlib streams.
    for (const std::uint32_t version : {7300u, 7400u, 7500u, 7700u})
        for (const std::size_t threshold : {std::size_t{0}, std::size_t{128}, std::size_t{1} << 30}) {
            SCOPED_TRACE(testing::Message() << "version " << version << ", compress from " << threshold);
            const Document document = everyPropertyType(version);
            const std::string encoded = fbx::encodeBinary(document, {.compressArraysFromBytes = threshold});
            EXPECT_EQ(fbx::decodeBinary(encoded), document);
        }
}

TEST(FbxBinary, TruncatedFilesAreRejectedUntilTheClosingNullRecord)
{
    const std::string encoded = fbx::encodeBinary(everyPropertyType(7400));
    const Document document = fbx::decodeBinary(encoded);
    // Every prefix that stops before the top-level null record fails; every longer one (a cut footer)
    // still gives the whole document.
    std::size_t firstReadable = encoded.size();
    // Tracks the shortest prefix that decodes; once one has, any longer prefix that throws fails
    // the EXPECT_LT below.
    for (std::size_t length = 0; length < encoded.size(); ++length) {
        try {
            EXPECT_EQ(fbx::decodeBinary(std::string_view(encoded.data(), length)), document);
            firstReadable = std::min(firstReadable, length);
        } catch (const fbx::FormatError&) {
            EXPECT_LT(length, firstReadable) << "a longer prefix failed after a shorter one was read";
        }
    }
    // The shortest readable prefix must end exactly where the footer's first fixed block begins.
    EXPECT_EQ(encoded.substr(firstReadable, 4), bytes({0xfa, 0xbc, 0xab, 0x09})); // where the footer starts
}

TEST(FbxBinary, CorruptedBytesGiveFormatErrorsOrADocument)
{
    const std::string encoded = fbx::encodeBinary(everyPropertyType(7400), {.compressArraysFromBytes = 16});
    // Starts after the header and version, so only records and footer are damaged. With the
    // 16-byte threshold the larger arrays are zlib streams, so the inflater sees damaged data too.
    // Each decode must either return or throw FormatError; any other exception fails the test.
    for (std::size_t i = 27; i < encoded.size(); ++i)
        for (const int value : {0x00, 0xff, 0x7f}) {
            std::string damaged = encoded;
            damaged[i] = static_cast<char>(value);
            try {
                fbx::decodeBinary(damaged);
            } catch (const fbx::FormatError&) {}
        }
}

TEST(FbxBinary, ClaimedSizesBeyondTheDataAreRejectedBeforeAllocating)
{
    // Builds a file with one node "A" whose only property is a double array with the given count,
    // encoding and stored bytes. The record ends right after its properties and is followed by the
    // 13-byte top-level null record.
    const auto withArray = [](std::uint32_t count, std::uint32_t encoding, const std::string& data) {
        std::string properties = "d" + u32(count) + u32(encoding) + u32(static_cast<std::uint32_t>(data.size())) + data;
        std::string out = std::string("Kaydara FBX Binary  \0\x1a\0", 23) + u32(7400);
        out += u32(static_cast<std::uint32_t>(27 + 14 + properties.size())) + u32(1) +
            u32(static_cast<std::uint32_t>(properties.size())) + bytes({1}) + "A" + properties;
        return out + std::string(13, '\0');
    };
    // 0x40000000 doubles claim 2^33 bytes against 8 stored ones.
    EXPECT_THROW(fbx::decodeBinary(withArray(0x40000000, 0, "12345678")), fbx::FormatError);
    // Compresses eight doubles (threshold 0), then drops the 14-byte header plus the type code and
    // 12-byte array header, leaving only the zlib stream, which inflates to 64 bytes.
    const std::string tiny = fbx::encodeNode(Node{"x", {std::vector<double>(8)}, {}}, 7400, 0, {0}).substr(14 + 13);
    EXPECT_THROW(fbx::decodeBinary(withArray(0xffffffff, 1, tiny)), fbx::FormatError);
    // A count of 9 needs 72 bytes from a stream that yields 64.
    EXPECT_THROW(fbx::decodeBinary(withArray(9, 1, tiny)), fbx::FormatError);
    // Encoding 2 is neither raw (0) nor zlib (1).
    EXPECT_THROW(fbx::decodeBinary(withArray(1, 2, "12345678")), fbx::FormatError);
    // Control case: one double and exactly 8 raw bytes decode.
    EXPECT_NO_THROW(fbx::decodeBinary(withArray(1, 0, "12345678")));
}

TEST(FbxBinary, ARecordEndingInsideItsOwnHeaderIsRejected)
{
    // The end offset 30 lies before the record's header ends (40), so every length measured against it
    // would wrap around; the claimed property count must not be reserved nor the bytes after it read.
    std::string out = std::string("Kaydara FBX Binary  \0\x1a\0", 23) + u32(7400);
    // Name length 0 puts the end of the 13-byte header at 27 + 13 = 40, ten bytes past the claimed
    // end of 30.
    out += u32(30) + u32(0x7ffffff0) + u32(0xfffffff0) + bytes({0}) + "I" + u32(7);
    out += std::string(13, '\0');
    EXPECT_THROW(fbx::decodeBinary(out), fbx::FormatError);
}

TEST(FbxBinary, DeeplyNestedInputIsRejectedWithoutExhaustingTheStack)
{
    Node node{"n", {}, {}};
    // 600 wraps around the first node give 601 nested levels.
    for (int i = 0; i < 600; ++i)
        node = Node{"n", {}, {node}};
    EXPECT_THROW(fbx::decodeBinary(fbx::encodeBinary(Document{7400, {node}})), fbx::FormatError);
}

} // namespace
