// The ZIP layer: the bytes it writes, reading entries back by name, files it cannot open, a full
// disk, and archives made to harm their reader.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <numeric>
#include <optional>

#include <minizip/unzip.h>
#include <zlib.h>

#include "ArchiveContents.h"
#include "FullDisk.h"
#include "face_testing/LogCapture.h"
#include "face_testing/TempFolder.h"
#include "zip_utils/ZipReader.h"
#include "zip_utils/ZipWriter.h"
#include "zip_utils/detail/DeflateChunks.h"
#include "zip_utils/detail/StdioFunctions.h"

namespace zip_utils {
namespace {

using detail::CHUNK_SIZE;
using precalctest::asBoost;
using precalctest::Bytes;
using precalctest::HandMadeEntry;

// Byte values are ((i*i + seed*i) % 251) / 7, so only 0..35 occur and the data deflates well.
Bytes sampleBytes(std::size_t count, unsigned seed)
{
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = std::uint8_t((i * i + seed * i) % 251 / 7); // compressible, not trivial
    return bytes;
}

// Bytes that deflate poorly, as feature records do.
Bytes noisyBytes(std::size_t count, unsigned seed)
{
    Bytes bytes(count);
    // Each step multiplies and adds, and the top byte of the state is used; every fourth byte is i
    // / 4096 instead.
    std::uint32_t state = seed * 2654435761u + 1;
    for (std::size_t i = 0; i < count; ++i) {
        state = state * 1664525u + 1013904223u;
        bytes[i] = i % 4 == 3 ? std::uint8_t(i / 4096) : std::uint8_t(state >> 24); // a slowly changing byte
    }
    return bytes;
}

// zlib's raw inflate of a chunk on its own.
std::optional<Bytes> inflateAlone(Bytes const& stored, std::size_t begin, std::size_t end, std::size_t size)
{
    // Negative window bits select raw deflate with no zlib header, as the writer stores it.
    z_stream stream{};
    EXPECT_EQ(inflateInit2(&stream, -MAX_WBITS), Z_OK);
    // One spare byte of output, so a chunk that inflates to more than `size` shows up in
    // total_out.
    Bytes out(size + 1);
    stream.next_in = const_cast<Bytef*>(stored.data() + begin);
    stream.avail_in = uInt(end - begin);
    stream.next_out = out.data();
    stream.avail_out = uInt(out.size());
    const int status = inflate(&stream, Z_SYNC_FLUSH);
    inflateEnd(&stream);
    // The chunk must inflate without error, to exactly `size` bytes, and use up every input byte.
    // For example, a range that runs into the next chunk leaves input or output over.
    if ((status != Z_OK && status != Z_STREAM_END) || stream.total_out != size || stream.avail_in != 0)
        return std::nullopt;
    out.resize(size);
    return out;
}

Bytes contentOf(ZipReader::EntryBufferOwner const& owner)
{
    // Copies the owner's bytes so they can be compared.
    auto const* begin = static_cast<std::uint8_t const*>(owner.buffer());
    return Bytes(begin, begin + owner.bufferSize());
}

void writeArchive(std::filesystem::path const& path, std::vector<std::pair<std::string, Bytes>> const& entries)
{
    // Level 1; the writer tests true while it is open.
    ZipWriter writer(asBoost(path), 1);
    ASSERT_TRUE(writer);
    for (auto const& [name, bytes] : entries)
        ASSERT_TRUE(writer.writeEntry(name, bytes.data(), bytes.size()));
    ASSERT_TRUE(writer.finish());
    // After finish the writer tests false.
    EXPECT_FALSE(writer);
}

TEST(ZipWriter, StoresZlibDeflateAtItsLevelWithAFixedTimeAndNoZip64)
{
    face_testing::TempFolder folder;
    const Bytes first = sampleBytes(5000, 1);
    const Bytes second = sampleBytes(700, 2);
    // Three entries, the last one empty, each checked against zlib's own level-1 raw deflate
    // below.
    writeArchive(folder.path() / "a.zip", {{"12", first}, {"12_backward", second}, {"empty", {}}});

    const auto entries = precalctest::readArchive(folder.path() / "a.zip");
    ASSERT_EQ(entries.size(), 3u);
    const std::vector<Bytes> contents{first, second, {}};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(entries[i].name);
        EXPECT_EQ(entries[i].method, 8);
        EXPECT_EQ(entries[i].flag & 6u, 6u); // the "fastest" deflate option
        EXPECT_EQ(entries[i].dosDate, 0x00210000ul); // 1980-01-01 00:00
        EXPECT_EQ(entries[i].extraFieldSize, 0u);
        EXPECT_EQ(entries[i].content, contents[i]);
        EXPECT_EQ(entries[i].stored, precalctest::deflateRaw(contents[i], 1));
    }
    // Equal content, written later, gives an equal file.
    writeArchive(folder.path() / "b.zip", {{"12", first}, {"12_backward", second}, {"empty", {}}});
    // The same entries written again give the same bytes, since the writer stores a fixed time.
    EXPECT_EQ(precalctest::readFile(folder.path() / "a.zip"), precalctest::readFile(folder.path() / "b.zip"));
}

// Larger entries are zlib's level-1 stream with a full flush after every chunk, and name where the
// chunks start in an extra field of both records; each chunk inflates on its own, and a plain ZIP
// reader reads the entry as usual.
TEST(ZipWriter, DeflatesLargeEntriesInIndependentChunksNamedInAnExtraField)
{
    face_testing::TempFolder folder;
    // Exactly one chunk, one byte over (a second chunk of one byte), two full chunks, and 2.5
    // chunks plus 7 bytes.
    const std::vector<std::size_t> sizes{CHUNK_SIZE, CHUNK_SIZE + 1, 2 * CHUNK_SIZE, 5 * CHUNK_SIZE / 2 + 7};
    std::vector<std::pair<std::string, Bytes>> written;
    for (std::size_t size : sizes)
        written.emplace_back(std::to_string(size), noisyBytes(size, unsigned(size)));
    writeArchive(folder.path() / "a.zip", written);

    const auto entries = precalctest::readArchive(folder.path() / "a.zip");
    ASSERT_EQ(entries.size(), sizes.size());
    for (std::size_t e = 0; e < entries.size(); ++e) {
        SCOPED_TRACE(entries[e].name);
        Bytes const& content = written[e].second;
        EXPECT_EQ(entries[e].content, content);
        const precalctest::FlushedStream expected =
            precalctest::deflateRawInChunks(content, 1, CHUNK_SIZE, Z_FULL_FLUSH);
        EXPECT_EQ(entries[e].stored, expected.stored);
        // Rounds up: 5 * CHUNK_SIZE / 2 + 7 bytes give three chunks.
        const std::size_t chunks = (content.size() + CHUNK_SIZE - 1) / CHUNK_SIZE;
        ASSERT_EQ(expected.starts.size(), chunks);
        // A single chunk gets no index field, and its stream equals the plain deflate.
        if (chunks == 1) {
            EXPECT_EQ(entries[e].stored, precalctest::deflateRaw(content, 1));
            EXPECT_TRUE(entries[e].extraField.empty());
            EXPECT_TRUE(entries[e].localExtraField.empty());
            continue;
        }
        // Both the central and the local record carry the same index field.
        const Bytes field = precalctest::chunkIndexField(CHUNK_SIZE, expected.starts);
        EXPECT_EQ(entries[e].extraField, field);
        EXPECT_EQ(entries[e].localExtraField, field);
        for (std::size_t i = 0; i < chunks; ++i) {
            // A chunk ends where the next starts; the last ends with the stream and may hold fewer
            // than CHUNK_SIZE bytes.
            const std::size_t end = i + 1 < chunks ? expected.starts[i + 1] : expected.stored.size();
            const std::size_t first = i * CHUNK_SIZE;
            const std::size_t count = std::min(CHUNK_SIZE, content.size() - first);
            EXPECT_EQ(inflateAlone(expected.stored, expected.starts[i], end, count),
                      Bytes(content.begin() + std::ptrdiff_t(first), content.begin() + std::ptrdiff_t(first + count)))
                << "chunk " << i;
        }
    }
}

TEST(ZipReader, ReadsEntriesBackByName)
{
    face_testing::TempFolder folder;
    const Bytes bytes = sampleBytes(3000, 3);
    writeArchive(folder.path() / "a.zip", {{"HEADER", {1, 2, 3}}, {"7", bytes}, {"empty", {}}});

    const ZipReader reader(asBoost(folder.path() / "a.zip"));
    ASSERT_TRUE(reader);
    // Entries are found by name in any order, whatever order they were written in.
    EXPECT_EQ(contentOf(reader.readEntry("7")), bytes);
    EXPECT_EQ(contentOf(reader.readEntry("HEADER")), (Bytes{1, 2, 3}));
    const ZipReader::EntryBufferOwner empty = reader.readEntry("empty");
    // An empty entry gives a non-null buffer of size 0, so null means the read failed, not that
    // the entry is empty.
    EXPECT_NE(empty.buffer(), nullptr);
    EXPECT_EQ(empty.bufferSize(), 0u);
    EXPECT_TRUE(reader.hasEntry("empty"));
    EXPECT_FALSE(reader.hasEntry("8"));
    EXPECT_EQ(reader.readEntry("8").buffer(), nullptr);
    // Names match case-sensitively: "header" does not find "HEADER".
    EXPECT_EQ(reader.readEntry("header").buffer(), nullptr);
}

TEST(ZipReader, EntryBuffersAreHandedOnWithoutCopies)
{
    face_testing::TempFolder folder;
    writeArchive(folder.path() / "a.zip", {{"x", {9, 8, 7}}});
    const ZipReader reader(asBoost(folder.path() / "a.zip"));
    ZipReader::EntryBufferOwner owner = reader.readEntry("x");
    void const* bytes = owner.buffer();
    // Moving into a Ref empties the owner, and the new owner holds the very same pointer, so the
    // bytes are not copied.
    const ZipReader::EntryBufferOwner::Ref ref = std::move(owner);
    EXPECT_EQ(owner.buffer(), nullptr);
    EXPECT_EQ(owner.bufferSize(), 0u);
    const ZipReader::EntryBufferOwner taken(ref);
    EXPECT_EQ(taken.buffer(), bytes);
    EXPECT_EQ(contentOf(taken), (Bytes{9, 8, 7}));
}

TEST(ZipArchiver, FilesThatCannotBeOpenedLeaveItFalseAndAreLogged)
{
    face_testing::TempFolder folder;
    face_testing::LogCapture::install();
    face_testing::LogCapture::clear();
    // The parent folder does not exist.
    const std::filesystem::path missing = folder.path() / "missing" / "a.zip";
    EXPECT_FALSE(ZipReader(asBoost(missing)));
    ZipWriter writer(asBoost(missing), 1);
    EXPECT_FALSE(writer);
    // A writer that failed to open refuses every later write and the finish.
    EXPECT_FALSE(writer.writeEntry("x", "y", 1));
    EXPECT_FALSE(writer.finish());
    // The writer does not create the missing folder.
    EXPECT_FALSE(std::filesystem::exists(missing.parent_path()));

    // A folder cannot be opened as an archive for writing.
    ZipWriter onFolder(asBoost(folder.path()), 1);
    EXPECT_FALSE(onFolder);

    const std::string quotedMissing = '"' + missing.string() + '"';
    const std::string quotedFolder = '"' + folder.path().string() + '"';
    // One warning per failed open, in call order, each followed by the check of the path's parent
    // or of the path itself. There is no space before the quoted path.
    EXPECT_EQ(face_testing::LogCapture::messages("WARN"),
              (std::vector<std::string>{
                  "failed to open file" + quotedMissing + " mode 0", "failed to open file" + quotedMissing + " mode 1",
                  "directory check failed for \"" + missing.parent_path().string() + '"',
                  "failed to open file" + quotedFolder + " mode 1", "file check failed for " + quotedFolder}));
}

TEST(ZipArchiver, PathsAreLoggedWithQuotesAndAmpersandEscapes)
{
    face_testing::TempFolder folder;
    face_testing::LogCapture::install();
    face_testing::LogCapture::clear();
    const std::filesystem::path odd = folder.path() / "say \"&\"" / "a.zip";
    EXPECT_FALSE(ZipReader(asBoost(odd)));
    // Inside the quotes '"' becomes &" and '&' becomes &&, so say "&" is logged as say &"&&&".
    const std::string escaped = folder.path().string() + "/say &\"&&&\"/a.zip";
    EXPECT_EQ(face_testing::LogCapture::messages("WARN"),
              (std::vector<std::string>{"failed to open file\"" + escaped + "\" mode 0"}));
}

TEST(ZipReader, ReadsAnArchiveWithoutEntries)
{
    face_testing::TempFolder folder;
    writeArchive(folder.path() / "empty.zip", {});
    // The 22-byte end record alone, with every count, size and offset zero.
    const Bytes endRecord{'P', 'K', 5, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(precalctest::readFile(folder.path() / "empty.zip"), endRecord);
    const ZipReader reader(asBoost(folder.path() / "empty.zip"));
    EXPECT_TRUE(reader);
    EXPECT_FALSE(reader.hasEntry("HEADER"));
    EXPECT_EQ(reader.readEntry("HEADER").buffer(), nullptr);

    Bytes claimsAnEntry = endRecord;
    // Bytes 8 and 10 are the end record's two entry counts. Claiming one entry with no central
    // directory behind it makes the archive fail to open.
    claimsAnEntry[8] = claimsAnEntry[10] = 1;
    precalctest::writeFile(folder.path() / "claims.zip", claimsAnEntry);
    EXPECT_FALSE(ZipReader(asBoost(folder.path() / "claims.zip")));
}

TEST(ZipReader, ARandomOrTruncatedFileIsNoArchive)
{
    face_testing::TempFolder folder;
    writeArchive(folder.path() / "a.zip", {{"x", sampleBytes(4000, 4)}});
    Bytes bytes = precalctest::readFile(folder.path() / "a.zip");
    // Cutting 30 bytes removes the 22-byte end record and part of the directory before it.
    bytes.resize(bytes.size() - 30);
    precalctest::writeFile(folder.path() / "truncated.zip", bytes);
    precalctest::writeFile(folder.path() / "text.zip", Bytes(100, 'a'));
    precalctest::writeFile(folder.path() / "empty.zip", {});
    for (char const* name : {"truncated.zip", "text.zip", "empty.zip"})
        EXPECT_FALSE(ZipReader(asBoost(folder.path() / name))) << name;
}

TEST(ZipWriter, FinishReportsAnArchiveThatCouldNotBeCompleted)
{
    face_testing::TempFolder folder;
    const std::filesystem::path path = folder.path() / "a.zip";
    ZipWriter writer(asBoost(path), 1);
    const Bytes bytes = sampleBytes(2000, 5);
    ASSERT_TRUE(writer.writeEntry("x", bytes.data(), bytes.size()));
    // The disk fills up after the entry: the central directory cannot be written.
    precalctest::FullDisk full(std::filesystem::file_size(path));
    EXPECT_FALSE(writer.finish());
}

TEST(ZipWriter, AnEntryThatCannotBeWrittenIsReported)
{
    face_testing::TempFolder folder;
    ZipWriter writer(asBoost(folder.path() / "a.zip"), 1);
    // A limit of zero bytes: nothing more can reach the disk, so the entry's write fails.
    precalctest::FullDisk full(0);
    const Bytes bytes = sampleBytes(20000, 6);
    EXPECT_FALSE(writer.writeEntry("x", bytes.data(), bytes.size()));
}

// Entries whose claims do not match their bytes are refused, while an intact entry beside them reads.
TEST(ZipReader, RefusesEntriesThatClaimTooMuchOrLie)
{
    face_testing::TempFolder folder;
    const Bytes small = sampleBytes(40, 7);
    const Bytes oneMebibyte(1 << 20, 0);

    HandMadeEntry huge = precalctest::storedEntry("huge", small);
    // A stored entry whose zip64 size claims far more than it holds.
    huge.zip64 = true;
    huge.uncompressedSize = std::uint64_t(1) << 41; // 2 TiB

    HandMadeEntry bomb = precalctest::deflatedEntry("bomb", oneMebibyte);
    bomb.uncompressedSize = 40; // claims 40 bytes, inflates to a mebibyte

    HandMadeEntry damaged = precalctest::deflatedEntry("damaged", sampleBytes(5000, 8));
    // Flips every 13th stored byte from offset 10 on, so the stream no longer inflates to what was
    // stored.
    for (std::size_t i = 10; i < damaged.stored.size(); i += 13)
        damaged.stored[i] ^= 0x5a;

    HandMadeEntry wrongChecksum = precalctest::storedEntry("wrong checksum", small);
    wrongChecksum.crc ^= 1;

    HandMadeEntry shortStream = precalctest::deflatedEntry("short", sampleBytes(5000, 9));
    // The stream gives 100 bytes fewer than the entry claims.
    shortStream.uncompressedSize += 100;

    HandMadeEntry pastTheEnd = precalctest::storedEntry("past the end", small);
    // Both sizes claim a mebibyte, running past the end of the file.
    pastTheEnd.compressedSize = pastTheEnd.uncompressedSize = 1 << 20;

    const std::vector<HandMadeEntry> entries{precalctest::deflatedEntry("intact", small),
                                             precalctest::zerosEntry("too large", ZipReader::MAX_ENTRY_SIZE + 1),
                                             huge,
                                             bomb,
                                             damaged,
                                             wrongChecksum,
                                             shortStream,
                                             pastTheEnd};
    precalctest::writeFile(folder.path() / "a.zip", precalctest::handMadeArchive(entries));

    const ZipReader reader(asBoost(folder.path() / "a.zip"));
    ASSERT_TRUE(reader);
    EXPECT_EQ(contentOf(reader.readEntry("intact")), small);
    // Every refused entry is still listed by hasEntry, yet readEntry gives null for it.
    for (HandMadeEntry const& entry : entries) {
        if (entry.name == "intact")
            continue;
        EXPECT_TRUE(reader.hasEntry(entry.name)) << entry.name;
        EXPECT_EQ(reader.readEntry(entry.name).buffer(), nullptr) << entry.name;
    }
    // Reading the intact entry again shows the failures left the reader usable.
    EXPECT_EQ(contentOf(reader.readEntry("intact")), small);
}

// Past 4 GiB a writer puts an entry's local-record offset in the zip64 extra field of its central
// record and 0xffffffff in the 32-bit field. The offset is taken from there and checked like any other:
// a local record that is not the entry's is refused.
TEST(ZipReader, FindsLocalRecordsThroughTheZip64OffsetAndChecksThem)
{
    face_testing::TempFolder folder;
    HandMadeEntry second = precalctest::deflatedEntry("second", sampleBytes(40, 2));
    second.offsetInZip64 = true;
    const Bytes archive =
        precalctest::handMadeArchive({precalctest::storedEntry("first", sampleBytes(20, 1)), second});
    // The second central record ends with the zip64 field's offset, right before the 22-byte end record.
    const std::size_t offsetAt = archive.size() - 22 - 8;
    ASSERT_EQ(archive[offsetAt - 4], 1u) << "the zip64 field's id";

    const struct {
        char const* what;
        std::optional<std::uint64_t> offset; // in place of the one written
        bool readable;
    } cases[] = {
        {"as written", std::nullopt, true},
        {"the first entry's record", 0, false},
        {"past the end of the file", std::uint64_t(1) << 33, false},
    };
    for (auto const& c : cases) {
        Bytes bytes = archive;
        if (c.offset)
            for (std::size_t i = 0; i < 8; ++i)
                bytes[offsetAt + i] = std::uint8_t(*c.offset >> (8 * i));
        precalctest::writeFile(folder.path() / "a.zip", bytes);
        const ZipReader reader(asBoost(folder.path() / "a.zip"));
        ASSERT_TRUE(reader) << c.what;
        // The first entry reads in every case; only the second entry's record lookup changes.
        EXPECT_EQ(contentOf(reader.readEntry("first")), sampleBytes(20, 1)) << c.what;
        if (c.readable)
            EXPECT_EQ(contentOf(reader.readEntry("second")), sampleBytes(40, 2)) << c.what;
        else
            EXPECT_EQ(reader.readEntry("second").buffer(), nullptr) << c.what;
    }
}

// A content whose later chunks repeat the first, so that a stream flushed without a fresh start
// refers back across chunks.
Bytes repeatingBytes(std::size_t count, std::size_t period, unsigned seed)
{
    // The period's bytes repeat, so from the second period on every byte has an earlier match to
    // refer to.
    const Bytes pattern = noisyBytes(period, seed);
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = pattern[i % period];
    return bytes;
}

// The chunks inflate on their own into their places and the whole must have the checksum; chunks
// that do not lie where the index says, or that refer back into another chunk, fail.
TEST(ZipChunks, InflateChunksGivesTheWholeStreamOrFails)
{
    constexpr std::uint32_t chunkSize = 1000;
    // 3500 bytes that repeat every 700, in 1000-byte chunks: four chunks, the last of 500 bytes.
    // The full flush starts each chunk afresh, while the sync flush lets a chunk refer back into
    // an earlier one.
    const Bytes content = repeatingBytes(3500, 700, 14);
    const precalctest::FlushedStream flushed = precalctest::deflateRawInChunks(content, 1, chunkSize, Z_FULL_FLUSH);
    const precalctest::FlushedStream synced = precalctest::deflateRawInChunks(content, 1, chunkSize, Z_SYNC_FLUSH);
    std::vector<std::uint64_t> const& starts = flushed.starts;
    // Four starts for 3500 bytes, rounded up by 1000.
    ASSERT_EQ(starts.size(), 4u);
    const std::uint32_t crc = precalctest::crcOf(content);
    struct Case {
        char const* name;
        precalctest::FlushedStream const& stream;
        detail::ChunkIndex index;
        std::uint32_t crc;
        bool inflates;
    };
    const std::vector<Case> cases{
        {"intact", flushed, {chunkSize, starts}, crc, true},
        {"refers back", synced, {chunkSize, synced.starts}, crc, false},
        {"wrong checksum", flushed, {chunkSize, starts}, crc ^ 1u, false},
        {"start off a flush", flushed, {chunkSize, {0, starts[1] + 1, starts[2], starts[3]}}, crc, false},
        {"start before a flush", flushed, {chunkSize, {0, starts[1], starts[2] - 1, starts[3]}}, crc, false},
        {"other chunk size", flushed, {900, starts}, crc, false},
        {"one chunk too few", flushed, {chunkSize, {0, starts[1], starts[2]}}, crc, false},
        {"one chunk too many", flushed, {chunkSize, {0, starts[1], starts[2], starts[3], starts[3] + 2}}, crc, false},
        {"start past the end", flushed, {chunkSize, {0, starts[1], starts[2], flushed.stored.size() + 1}}, crc, false},
        {"one chunk", flushed, {chunkSize, {0}}, crc, false},
    };
    for (Case const& test : cases) {
        SCOPED_TRACE(test.name);
        // The output has exactly the content's size, so a case that asks for more or fewer bytes
        // than the index gives does not fit.
        Bytes into(content.size());
        EXPECT_EQ(detail::inflateChunks(test.stream.stored.data(), test.stream.stored.size(), test.index, into.data(),
                                        into.size(), test.crc),
                  test.inflates);
        if (test.inflates) {
            EXPECT_EQ(into, content);
        }
    }
    // A chunk must end where its flush ends, between two blocks, not merely give its bytes.
    Bytes into(chunkSize);
    // The first chunk ends at starts[1]. Two bytes less cuts off the end of its flush, so it fails
    // even though the chunk's data may already be out.
    EXPECT_TRUE(detail::inflateRaw(flushed.stored.data(), starts[1], into.data(), into.size(), false));
    EXPECT_FALSE(detail::inflateRaw(flushed.stored.data(), starts[1] - 2, into.data(), into.size(), false));
}

// An index of chunks is a shortcut, never trusted: an index that does not fit the entry or its stream
// leaves the entry read as one stream, and a stream or checksum that is damaged is refused either way.
TEST(ZipReader, ReadsEntriesWhoseChunkIndexLiesAsOneStreamAndRefusesDamage)
{
    face_testing::TempFolder folder;
    constexpr std::uint32_t chunkSize = 1000;
    const Bytes content = repeatingBytes(3500, 700, 11);
    const precalctest::FlushedStream flushed = precalctest::deflateRawInChunks(content, 1, chunkSize, Z_FULL_FLUSH);
    const precalctest::FlushedStream synced = precalctest::deflateRawInChunks(content, 1, chunkSize, Z_SYNC_FLUSH);
    // Keeps the content's checksum and size, and swaps in the stream and the extra field, with the
    // compressed size to match.
    auto entryWith = [&](std::string name, Bytes field, Bytes stored) {
        HandMadeEntry entry = precalctest::deflatedEntry(std::move(name), content);
        entry.stored = std::move(stored);
        entry.compressedSize = entry.stored.size();
        entry.extraField = std::move(field);
        return entry;
    };
    auto indexed = [&](std::string name, std::uint32_t size, std::vector<std::uint64_t> starts) {
        return entryWith(std::move(name), precalctest::chunkIndexField(size, starts), flushed.stored);
    };
    std::vector<std::uint64_t> const& starts = flushed.starts;
    ASSERT_EQ(starts.size(), 4u);
    const Bytes index = precalctest::chunkIndexField(chunkSize, starts);
    // A field of id 0x5455 and length 5 comes first, so the reader must step over it to reach the
    // index.
    Bytes afterAnother{0x55, 0x54, 5, 0, 1, 2, 3, 4, 5}; // a time field before the index
    afterAnother.insert(afterAnother.end(), index.begin(), index.end());
    Bytes cutShort = index;
    // Three bytes short, so the index field's stated length runs past its data.
    cutShort.resize(index.size() - 3);

    // Each of these indexes is wrong or missing, yet the stream and checksum are intact, so every
    // entry must still read as one whole stream.
    const std::vector<HandMadeEntry> readable{
        indexed("intact", chunkSize, starts),
        entryWith("after another field", afterAnother, flushed.stored),
        entryWith("field cut short", cutShort, flushed.stored),
        indexed("starts out of order", chunkSize, {0, starts[2], starts[1], starts[3]}),
        indexed("start past the end", chunkSize, {0, starts[1], starts[2], flushed.stored.size() + 5}),
        indexed("one chunk too few", chunkSize, {0, starts[1], starts[2]}),
        indexed("other chunk size", 900, starts),
        indexed("chunk size zero", 0, starts),
        indexed("start off a flush", chunkSize, {0, starts[1] + 1, starts[2], starts[3]}),
        entryWith("chunks refer back", precalctest::chunkIndexField(chunkSize, synced.starts), synced.stored),
        entryWith("one stream", index, precalctest::deflateRaw(content, 1)),
    };
    HandMadeEntry damaged = indexed("damaged", chunkSize, starts);
    // One byte inside the third chunk is flipped.
    damaged.stored[starts[2] + 40] ^= 0x5a;
    HandMadeEntry wrongChecksum = indexed("wrong checksum", chunkSize, starts);
    wrongChecksum.crc ^= 1;
    HandMadeEntry claimsLess = indexed("claims less", chunkSize, {0, starts[1], starts[2]});
    // The index and the claimed size describe three chunks while four are stored.
    claimsLess.uncompressedSize = 3000; // three full chunks claimed, a fourth stored
    std::vector<HandMadeEntry> entries = readable;
    entries.insert(entries.end(), {damaged, wrongChecksum, claimsLess});
    precalctest::writeFile(folder.path() / "a.zip", precalctest::handMadeArchive(entries));

    const ZipReader reader(asBoost(folder.path() / "a.zip"));
    ASSERT_TRUE(reader);
    for (HandMadeEntry const& entry : readable)
        EXPECT_EQ(contentOf(reader.readEntry(entry.name)), content) << entry.name;
    for (char const* name : {"damaged", "wrong checksum", "claims less"})
        EXPECT_EQ(reader.readEntry(name).buffer(), nullptr) << name;
}

// The chunks go to whichever threads are free, also when several callers read at once.
TEST(ZipReader, SeveralThreadsReadChunkdEntriesAtOnce)
{
    face_testing::TempFolder folder;
    // 3.5 and 3 chunks, so both entries are chunked.
    const Bytes first = noisyBytes(7 * CHUNK_SIZE / 2, 12);
    const Bytes second = noisyBytes(3 * CHUNK_SIZE, 13);
    writeArchive(folder.path() / "a.zip", {{"first", first}, {"second", second}});
    const ZipReader reader(asBoost(folder.path() / "a.zip"));
    ASSERT_TRUE(reader);
    std::vector<std::future<bool>> readers;
    // Eight threads share one reader. Each reads four times, alternating the two entries into its
    // own vector.
    for (int i = 0; i < 8; ++i)
        readers.push_back(std::async(std::launch::async, [&reader, &first, &second, i] {
            Bytes into;
            bool same = true;
            for (int k = 0; k < 4; ++k)
                same = reader.readEntry((i + k) % 2 ? "first" : "second", into) &&
                    into == ((i + k) % 2 ? first : second) && same;
            return same;
        }));
    for (auto& result : readers)
        EXPECT_TRUE(result.get());
}

// Bytes behind a C stream that count each time the stream goes to them, as it would go to the system.
struct CountedFile {
    Bytes bytes;
    std::size_t at = 0;
    int accesses = 0;

    // Each call counts as one access. It copies what is left from `at` and returns 0 at or past
    // the end.
    static ssize_t read(void* cookie, char* into, std::size_t size)
    {
        auto& file = *static_cast<CountedFile*>(cookie);
        ++file.accesses;
        // `at` may lie past the end after a seek, so it is clamped before the subtraction.
        const std::size_t count = std::min(size, file.bytes.size() - std::min(file.at, file.bytes.size()));
        std::copy_n(file.bytes.begin() + std::ptrdiff_t(std::min(file.at, file.bytes.size())), count, into);
        file.at += count;
        return ssize_t(count);
    }
    static int seek(void* cookie, off64_t* offset, int whence)
    {
        auto& file = *static_cast<CountedFile*>(cookie);
        ++file.accesses;
        // The base is the start, the current position or the end, as `whence` says.
        const off64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? off64_t(file.at) : off64_t(file.bytes.size());
        // A position before the start is refused; one past the end is allowed.
        if (base + *offset < 0)
            return -1;
        file.at = std::size_t(base + *offset);
        *offset = off64_t(file.at);
        return 0;
    }
};

TEST(ZipReader, WalksRecordsOfManyEmptyExtraFieldsThroughTheStreamBuffer)
{
    // minizip steps through a record's extra fields one field at a time, four bytes for an empty one:
    // no step may go to the file on its own.
    std::vector<HandMadeEntry> entries;
    std::vector<std::string> names;
    for (unsigned i = 0; i < 4; ++i) {
        names.push_back("entry" + std::to_string(i));
        entries.push_back(precalctest::storedEntry(names.back(), sampleBytes(16, i)));
        // 0xfff0 zero bytes make 16380 empty fields per record.
        entries.back().extraField = Bytes(0xfff0, 0); // fields of id 0 and length 0
    }
    CountedFile counted{precalctest::handMadeArchive(entries)};
    // Without write and close functions the stream only reads; each refill of its buffer calls
    // CountedFile::read.
    std::FILE* file = fopencookie(&counted, "rb", {CountedFile::read, nullptr, CountedFile::seek, nullptr});
    ASSERT_NE(file, nullptr);
    // These functions have minizip read through the FILE*, so its small reads are served from the
    // stream's buffer.
    zlib_filefunc64_def functions = detail::stdioFunctions();
    unzFile zip = unzOpen2_64(file, &functions);
    ASSERT_NE(zip, nullptr);
    std::vector<std::string> walked;
    for (int status = unzGoToFirstFile(zip); status == UNZ_OK; status = unzGoToNextFile(zip)) {
        char name[16] = {};
        unz_file_info64 info{};
        ASSERT_EQ(unzGetCurrentFileInfo64(zip, &info, name, sizeof(name), nullptr, 0, nullptr, 0), UNZ_OK);
        // The name is taken at the length the record gives.
        walked.emplace_back(name, info.size_filename);
    }
    unzClose(zip);
    std::fclose(file);
    EXPECT_EQ(walked, names);
    // A step of its own costs an access per 4 bytes of every record walked; the buffer, one per
    // buffer's worth.
    EXPECT_LT(counted.accesses, int(counted.bytes.size() / 256));
}

} // namespace
} // namespace zip_utils
