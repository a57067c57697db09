// Binary FBX encoder and decoder. All numbers are little-endian. A node record is: end offset,
// property count, property-list length (uint32 below version 7500, uint64 from it), the name length
// (uint8) and name, the properties, then, when present, the nested records closed by a null record.
#include "fbx/Binary.h"

#include "wn/utils/LittleEndian.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <type_traits>

namespace fbx {
namespace {

// The header starts with these 23 bytes, including the embedded NULs, so the length is given
// explicitly rather than taken from the literal. decodeBinary compares them byte for byte.
constexpr std::string_view MAGIC{"Kaydara FBX Binary  \0\x1a\0", 23};
// The magic plus the uint32 version: 23 + 4 = 27 bytes, which is where the first record begins.
constexpr std::size_t HEADER_SIZE = MAGIC.size() + 4;
// From this version on, the three header words of every record are uint64 instead of uint32.
constexpr std::uint32_t FIRST_WIDE_VERSION = 7500;
// Bounds how deep Decoder::records recurses, so nesting in a file cannot exhaust the stack.
constexpr unsigned MAX_DEPTH = 512;
// The largest expansion deflate can reach; bounds what a compressed array may claim to hold.
constexpr std::uint64_t MAX_DEFLATE_RATIO = 1032;

// putFooter writes this verbatim. The decoder never reads it, because it stops at the top-level
// null record.
constexpr std::array<std::uint8_t, 16> FOOTER_ID{0xfa, 0xbc, 0xab, 0x09, 0xd0, 0xc8, 0xd4, 0x66,
                                                 0xb1, 0x76, 0xfb, 0x83, 0x1c, 0xf7, 0x26, 0x7e};
// putFooter writes this last, after the padding, the version and the block of zeros.
constexpr std::array<std::uint8_t, 16> FOOTER_MAGIC{0xf8, 0x5a, 0x8c, 0x6a, 0xde, 0xf5, 0xd9, 0x7e,
                                                    0xec, 0xe9, 0x0c, 0xe3, 0x75, 0x8f, 0x29, 0x0b};

bool isWide(std::uint32_t version)
{
    return version >= FIRST_WIDE_VERSION;
}
// A null record is the three header words and the name-length byte, all zero: 3*8+1 = 25 bytes in
// the wide layout and 3*4+1 = 13 in the narrow one.
std::size_t nullRecordSize(std::uint32_t version)
{
    return isWide(version) ? 25 : 13;
}

// Appends the value's bytes in little-endian order whatever the host's byte order.
template <class T>
void put(std::string& out, T value)
{
    char bytes[sizeof(T)];
    wn::utils::storeLittleEndian(bytes, value);
    out.append(bytes, sizeof(T));
}

// Reads a T at `at`. The caller must already have checked that sizeof(T) bytes are there, as
// Decoder::take does.
template <class T>
T get(const char* at)
{
    return wn::utils::loadLittleEndian<T>(at);
}

// Flattens numeric elements into their little-endian bytes, the form that the file stores and zlib
// compresses.
template <class T>
std::string arrayPayload(const std::vector<T>& values)
{
    std::string raw;
    raw.reserve(values.size() * sizeof(T));
    for (const T value : values)
        put(raw, value);
    return raw;
}

// Booleans are stored as one byte each, 1 or 0, not packed as bits.
std::string arrayPayload(const std::vector<bool>& values)
{
    std::string raw;
    raw.reserve(values.size());
    for (const bool value : values)
        raw.push_back(value ? 1 : 0);
    return raw;
}

// compressBound gives the worst-case output size. compress2 then overwrites `size` with the number
// of bytes actually written, so the string is shrunk to that.
std::string deflate(const std::string& raw)
{
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
                  static_cast<uLong>(raw.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
        throw std::runtime_error("zlib failed to compress an FBX array");
    packed.resize(size);
    return packed;
}

// Writes the array header (element count, encoding with 1 for a zlib stream and 0 for raw, and
// stored byte length), then the stored bytes.
template <class Array>
void putArray(std::string& out, const Array& values, const EncodeOptions& options)
{
    if (values.size() > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("FBX array too long");
    const std::string raw = arrayPayload(values);
    // An empty array is never compressed, even when the threshold is 0.
    const bool compressed = raw.size() >= options.compressArraysFromBytes && !raw.empty();
    const std::string stored = compressed ? deflate(raw) : raw;
    // Deflate can make data larger, so the stored size is checked again after compressing.
    if (stored.size() > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("FBX array too long");
    put<std::uint32_t>(out, static_cast<std::uint32_t>(values.size()));
    put<std::uint32_t>(out, compressed ? 1 : 0);
    put<std::uint32_t>(out, static_cast<std::uint32_t>(stored.size()));
    out += stored;
}

// Strings and raw bytes share this form: a uint32 byte length, then the bytes with no terminator.
void putSized(std::string& out, std::string_view data)
{
    if (data.size() > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("FBX text too long");
    put<std::uint32_t>(out, static_cast<std::uint32_t>(data.size()));
    out.append(data);
}

// The type code comes first. Its letter must be the one that Decoder::property maps back to the
// same alternative.
void putProperty(std::string& out, const Property& property, const EncodeOptions& options)
{
    out.push_back(typeCode(property));
    std::visit(
        [&](const auto& value) {
            using T = std::decay_t<decltype(value)>;
            // bool is tested before is_arithmetic, which also holds for bool, so it is always
            // written as a single 0 or 1 byte.
            if constexpr (std::is_same_v<T, bool>)
                out.push_back(value ? 1 : 0);
            else if constexpr (std::is_arithmetic_v<T>)
                put(out, value);
            else if constexpr (std::is_same_v<T, std::string>)
                putSized(out, value);
            else if constexpr (std::is_same_v<T, Bytes>)
                putSized(out, std::string_view(reinterpret_cast<const char*>(value.data.data()), value.data.size()));
            else
                putArray(out, value, options);
        },
        property);
}

// Narrow versions hold each header word in 32 bits, so a larger value is refused rather than
// truncated.
void putOffset(std::string& out, std::uint32_t version, std::uint64_t value)
{
    if (isWide(version))
        put<std::uint64_t>(out, value);
    else if (value > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("FBX record beyond 4 GiB needs version 7500 or later");
    else
        put<std::uint32_t>(out, static_cast<std::uint32_t>(value));
}

// Appends one record to `out`, whose first byte lies at file offset `base`.
void putNode(std::string& out, std::size_t base, const Node& node, std::uint32_t version, const EncodeOptions& options)
{
    // The name length is one byte, so 255 bytes is the longest name. The message quotes at most
    // the first 32 bytes of the name.
    if (node.name.size() > std::numeric_limits<std::uint8_t>::max())
        throw std::length_error("FBX node name longer than 255 bytes: " + node.name.substr(0, 32) + "...");
    const std::size_t wordSize = isWide(version) ? 8 : 4;
    const std::size_t start = out.size();
    // Placeholders for the end offset, property count and property-list length, filled in once the
    // record's full size is known.
    out.append(3 * wordSize, '\0');
    out.push_back(static_cast<char>(node.name.size()));
    out += node.name;

    const std::size_t propertiesStart = out.size();
    for (const Property& property : node.properties)
        putProperty(out, property, options);
    const std::size_t propertiesLength = out.size() - propertiesStart;

    // The nested block and its closing null record are written when there are children, when there
    // are no properties, or when blockWhenEmpty asks for it. Otherwise a record with properties
    // and no children ends right after its properties.
    if (!node.children.empty() || node.properties.empty() || node.blockWhenEmpty) {
        for (const Node& child : node.children)
            putNode(out, base, child, version, options);
        out.append(nullRecordSize(version), '\0');
    }

    std::string words;
    // The end offset is absolute: `base` plus everything appended so far, including nested records
    // and the null record.
    putOffset(words, version, base + out.size());
    putOffset(words, version, node.properties.size());
    putOffset(words, version, propertiesLength);
    // The three words are exactly the size of the placeholders, so they are overwritten without
    // shifting the bytes after them.
    out.replace(start, words.size(), words);
}

// Layout: footer id, four zero bytes, zero padding, the version, 120 zero bytes, then the footer
// magic.
void putFooter(std::string& out, std::uint32_t version)
{
    out.append(FOOTER_ID.begin(), FOOTER_ID.end());
    out.append(4, '\0');
    // Pads to the next multiple of 16, adding a whole 16 bytes when already aligned. For example,
    // at 100 bytes, 100 % 16 = 4 gives 12 bytes of padding, while at 112 bytes it gives 16.
    std::size_t pad = 16 - out.size() % 16;
    out.append(pad, '\0');
    put<std::uint32_t>(out, version);
    out.append(120, '\0');
    out.append(FOOTER_MAGIC.begin(), FOOTER_MAGIC.end());
}

// Reads records from a byte range, checking every size against the bytes that remain.
class Decoder {
public:
    Decoder(std::string_view bytes, std::uint32_t version) : bytes_(bytes), wide_(isWide(version)) {}

    // Reads sibling records from `cursor` up to `end`; stops early at a null record (returns true).
    bool records(std::size_t& cursor, std::size_t end, std::vector<Node>& into, unsigned depth)
    {
        if (depth > MAX_DEPTH)
            fail("nodes nested too deeply", cursor);
        while (cursor < end) {
            const std::size_t recordStart = cursor;
            const std::uint64_t endOffset = word(cursor, end);
            const std::uint64_t propertyCount = word(cursor, end);
            const std::uint64_t propertyLength = word(cursor, end);
            const auto nameLength = static_cast<std::size_t>(byte(cursor, end));
            // A record whose three words and name length are all zero is the null record that
            // closes this sibling list. The cursor is left just past it.
            if (endOffset == 0 && propertyCount == 0 && propertyLength == 0 && nameLength == 0)
                return true;
            // The record must end after its own header: every length below is measured up to its end.
            if (endOffset < cursor || endOffset > end)
                fail("record end offset out of range", recordStart);
            // This narrowing cannot lose bits, because endOffset has just been checked to be at
            // most `end`, which is a size_t.
            const std::size_t recordEnd = static_cast<std::size_t>(endOffset);
            Node node;
            // Reading the name and properties against recordEnd keeps them inside this record,
            // even when the outer range is larger.
            node.name = std::string(take(cursor, recordEnd, nameLength));
            if (propertyLength > recordEnd - cursor)
                fail("property list longer than its record", cursor);
            // Cannot overflow, because propertyLength is at most recordEnd - cursor.
            const std::size_t propertiesEnd = cursor + static_cast<std::size_t>(propertyLength);
            // Each property takes at least two bytes, which bounds the count before reserving.
            if (propertyCount > propertyLength / 2 + 1)
                fail("property count exceeds the property list", cursor);
            node.properties.reserve(static_cast<std::size_t>(propertyCount));
            for (std::uint64_t i = 0; i < propertyCount; ++i)
                node.properties.push_back(property(cursor, propertiesEnd));
            // A property list that uses fewer bytes than it declares is rejected, not skipped.
            if (cursor != propertiesEnd)
                fail("property list length does not match its properties", cursor);
            // Any bytes left in the record after its properties can only be nested records, which
            // must close with a null record.
            if (cursor < recordEnd) {
                if (!records(cursor, recordEnd, node.children, depth + 1))
                    fail("nested records without a closing null record", cursor);
                // Records the one case putNode would not reproduce from children and properties
                // alone: an empty block after properties. Re-encoding therefore writes the same
                // bytes.
                node.blockWhenEmpty = node.children.empty() && !node.properties.empty();
            }
            // After the nested records' null record, nothing else may remain before the record's
            // end.
            if (cursor != recordEnd)
                fail("record length does not match its content", cursor);
            into.push_back(std::move(node));
        }
        // Reached `end` with no null record. Both callers treat this as an error.
        return false;
    }

private:
    // Every decode error becomes a FormatError that names the absolute byte offset where it was
    // found.
    [[noreturn]] void fail(const std::string& what, std::size_t at) const
    {
        throw FormatError("FBX: " + what + " at byte " + std::to_string(at));
    }

    // Requires cursor <= end. Comparing against end - cursor, rather than computing cursor +
    // count, cannot overflow.
    std::string_view take(std::size_t& cursor, std::size_t end, std::size_t count) const
    {
        if (count > end - cursor)
            fail("data runs past its end", cursor);
        const std::string_view part = bytes_.substr(cursor, count);
        cursor += count;
        return part;
    }

    template <class T>
    T scalar(std::size_t& cursor, std::size_t end) const
    {
        return get<T>(take(cursor, end, sizeof(T)).data());
    }

    std::uint8_t byte(std::size_t& cursor, std::size_t end) const { return scalar<std::uint8_t>(cursor, end); }

    // Header words are 64-bit from version 7500 on and 32-bit before that. Both are returned
    // widened to 64 bits.
    std::uint64_t word(std::size_t& cursor, std::size_t end) const
    {
        return wide_ ? scalar<std::uint64_t>(cursor, end) : scalar<std::uint32_t>(cursor, end);
    }

    // A uint32 length followed by that many bytes, returned as a view into the file without
    // copying.
    std::string_view sized(std::size_t& cursor, std::size_t end) const
    {
        return take(cursor, end, scalar<std::uint32_t>(cursor, end));
    }

    template <class T>
    Property array(std::size_t& cursor, std::size_t end) const
    {
        // Booleans take one byte each in the file, whatever sizeof(bool) is on the host.
        constexpr std::size_t elementSize = std::is_same_v<T, bool> ? 1 : sizeof(T);
        const std::size_t start = cursor;
        // The count is 32-bit, so count * 8 cannot overflow the 64-bit rawSize.
        const std::uint64_t count = scalar<std::uint32_t>(cursor, end);
        const std::uint32_t encoding = scalar<std::uint32_t>(cursor, end);
        const std::string_view stored = sized(cursor, end);
        const std::uint64_t rawSize = count * elementSize;
        std::string inflated;
        std::string_view raw = stored;
        if (encoding == 1) {
            // Rejects the claimed size before allocating for it. For example, 10 stored bytes may
            // claim at most 10 * 1032 + 64 = 10384 raw bytes.
            if (rawSize > stored.size() * MAX_DEFLATE_RATIO + 64)
                fail("compressed array claims more data than it can hold", start);
            inflated.resize(static_cast<std::size_t>(rawSize));
            uLongf size = static_cast<uLongf>(rawSize);
            uLong sourceSize = static_cast<uLong>(stored.size());
            // uncompress2 writes the produced length into `size`. A stream that yields fewer
            // bytes, or needs more room than claimed, fails here.
            if (uncompress2(reinterpret_cast<Bytef*>(inflated.data()), &size,
                            reinterpret_cast<const Bytef*>(stored.data()), &sourceSize) != Z_OK ||
                size != rawSize)
                fail("compressed array does not inflate to its length", start);
            raw = inflated;
        } else if (encoding != 0) {
            fail("unknown array encoding " + std::to_string(encoding), start);
        } else if (rawSize != stored.size()) {
            fail("array length does not match its data", start);
        }
        // In every branch that reaches this point, `raw` holds exactly count * elementSize bytes,
        // so the element reads below stay in range.
        std::vector<T> values(static_cast<std::size_t>(count));
        for (std::size_t i = 0; i < values.size(); ++i) {
            if constexpr (std::is_same_v<T, bool>)
                values[i] = raw[i] != 0;
            else
                values[i] = get<T>(raw.data() + i * sizeof(T));
        }
        return values;
    }

    // Reads one type code and its value. The letters are the inverse of the table in typeCode.
    Property property(std::size_t& cursor, std::size_t end) const
    {
        const std::size_t start = cursor;
        switch (static_cast<char>(byte(cursor, end))) {
        case 'C':
            return byte(cursor, end) != 0;
        case 'Y':
            return scalar<std::int16_t>(cursor, end);
        case 'I':
            return scalar<std::int32_t>(cursor, end);
        case 'L':
            return scalar<std::int64_t>(cursor, end);
        case 'F':
            return scalar<float>(cursor, end);
        case 'D':
            return scalar<double>(cursor, end);
        case 'S':
            return std::string(sized(cursor, end));
        case 'R': {
            const std::string_view data = sized(cursor, end);
            return Bytes{{data.begin(), data.end()}};
        }
        case 'b':
            return array<bool>(cursor, end);
        case 'i':
            return array<std::int32_t>(cursor, end);
        case 'l':
            return array<std::int64_t>(cursor, end);
        case 'f':
            return array<float>(cursor, end);
        case 'd':
            return array<double>(cursor, end);
        default:
            fail("unknown property type", start);
        }
    }

    std::string_view bytes_;
    bool wide_;
};

} // namespace

// Writes only the magic and the version. Records and the footer are appended by the caller or by
// encodeBinary.
std::string encodeHeader(std::uint32_t version)
{
    std::string out(MAGIC);
    put<std::uint32_t>(out, version);
    return out;
}

// Encodes one top-level record on its own, for callers that write the file in pieces. fileOffset
// must be the position its first byte will have in the file, because stored end offsets are
// absolute.
std::string encodeNode(const Node& node, std::uint32_t version, std::size_t fileOffset, const EncodeOptions& options)
{
    std::string out;
    putNode(out, fileOffset, node, version, options);
    return out;
}

std::string encodeBinary(const Document& document, const EncodeOptions& options)
{
    std::string out = encodeHeader(document.version);
    // Records go straight after what is written so far; `out` starts at file offset 0.
    for (const Node& node : document.nodes)
        putNode(out, 0, node, document.version, options);
    // The null record that closes the top-level list; decodeBinary requires it.
    out.append(nullRecordSize(document.version), '\0');
    putFooter(out, document.version);
    return out;
}

Document decodeBinary(std::string_view bytes)
{
    if (bytes.size() < HEADER_SIZE || bytes.substr(0, MAGIC.size()) != MAGIC)
        throw FormatError("FBX: not a binary FBX file (header missing)");
    Document document;
    // The version read here chooses the word width for every record header that follows.
    document.version = get<std::uint32_t>(bytes.data() + MAGIC.size());
    std::size_t cursor = HEADER_SIZE;
    Decoder decoder(bytes, document.version);
    // The top level ends at a null record; whatever follows it is the footer.
    if (!decoder.records(cursor, bytes.size(), document.nodes, 0))
        throw FormatError("FBX: file ends before the closing null record");
    return document;
}

} // namespace fbx
