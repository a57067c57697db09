// The ZIP layer: the bytes it writes, reading entries back by name, files it cannot open, a full
// disk, and archives made to harm their reader.
#include <gtest/gtest.h>

#include <filesystem>
#include <numeric>

#include "ArchiveContents.h"
#include "FullDisk.h"
#include "face_testing/LogCapture.h"
#include "face_testing/TempFolder.h"
#include "zip_utils/ZipReader.h"
#include "zip_utils/ZipWriter.h"

namespace zip_utils {
namespace {

using precalctest::asBoost;
using precalctest::Bytes;
using precalctest::HandMadeEntry;

Bytes sampleBytes(std::size_t count, unsigned seed)
{
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = std::uint8_t((i * i + seed * i) % 251 / 7); // compressible, not trivial
    return bytes;
}

Bytes contentOf(ZipReader::EntryBufferOwner const& owner)
{
    auto const* begin = static_cast<std::uint8_t const*>(owner.buffer());
    return Bytes(begin, begin + owner.bufferSize());
}

void writeArchive(std::filesystem::path const& path, std::vector<std::pair<std::string, Bytes>> const& entries)
{
    ZipWriter writer(asBoost(path), 1);
    ASSERT_TRUE(writer);
    for (auto const& [name, bytes] : entries)
        ASSERT_TRUE(writer.writeEntry(name, bytes.data(), bytes.size()));
    ASSERT_TRUE(writer.finish());
    EXPECT_FALSE(writer);
}

TEST(ZipWriter, StoresZlibDeflateAtItsLevelWithAFixedTimeAndNoZip64)
{
    face_testing::TempFolder folder;
    const Bytes first = sampleBytes(5000, 1);
    const Bytes second = sampleBytes(700, 2);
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
    EXPECT_EQ(precalctest::readFile(folder.path() / "a.zip"), precalctest::readFile(folder.path() / "b.zip"));
}

TEST(ZipReader, ReadsEntriesBackByName)
{
    face_testing::TempFolder folder;
    const Bytes bytes = sampleBytes(3000, 3);
    writeArchive(folder.path() / "a.zip", {{"HEADER", {1, 2, 3}}, {"7", bytes}, {"empty", {}}});

    const ZipReader reader(asBoost(folder.path() / "a.zip"));
    ASSERT_TRUE(reader);
    EXPECT_EQ(contentOf(reader.readEntry("7")), bytes);
    EXPECT_EQ(contentOf(reader.readEntry("HEADER")), (Bytes{1, 2, 3}));
    const ZipReader::EntryBufferOwner empty = reader.readEntry("empty");
    EXPECT_NE(empty.buffer(), nullptr);
    EXPECT_EQ(empty.bufferSize(), 0u);
    EXPECT_TRUE(reader.hasEntry("empty"));
    EXPECT_FALSE(reader.hasEntry("8"));
    EXPECT_EQ(reader.readEntry("8").buffer(), nullptr);
    EXPECT_EQ(reader.readEntry("header").buffer(), nullptr);
}

TEST(ZipReader, EntryBuffersAreHandedOnWithoutCopies)
{
    face_testing::TempFolder folder;
    writeArchive(folder.path() / "a.zip", {{"x", {9, 8, 7}}});
    const ZipReader reader(asBoost(folder.path() / "a.zip"));
    ZipReader::EntryBufferOwner owner = reader.readEntry("x");
    void const* bytes = owner.buffer();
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
    const std::filesystem::path missing = folder.path() / "missing" / "a.zip";
    EXPECT_FALSE(ZipReader(asBoost(missing)));
    ZipWriter writer(asBoost(missing), 1);
    EXPECT_FALSE(writer);
    EXPECT_FALSE(writer.writeEntry("x", "y", 1));
    EXPECT_FALSE(writer.finish());
    EXPECT_FALSE(std::filesystem::exists(missing.parent_path()));

    ZipWriter onFolder(asBoost(folder.path()), 1);
    EXPECT_FALSE(onFolder);

    const std::string quotedMissing = '"' + missing.string() + '"';
    const std::string quotedFolder = '"' + folder.path().string() + '"';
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
    const std::string escaped = folder.path().string() + "/say &\"&&&\"/a.zip";
    EXPECT_EQ(face_testing::LogCapture::messages("WARN"),
              (std::vector<std::string>{"failed to open file\"" + escaped + "\" mode 0"}));
}

TEST(ZipReader, ReadsAnArchiveWithoutEntries)
{
    face_testing::TempFolder folder;
    writeArchive(folder.path() / "empty.zip", {});
    const Bytes endRecord{'P', 'K', 5, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(precalctest::readFile(folder.path() / "empty.zip"), endRecord);
    const ZipReader reader(asBoost(folder.path() / "empty.zip"));
    EXPECT_TRUE(reader);
    EXPECT_FALSE(reader.hasEntry("HEADER"));
    EXPECT_EQ(reader.readEntry("HEADER").buffer(), nullptr);

    Bytes claimsAnEntry = endRecord;
    claimsAnEntry[8] = claimsAnEntry[10] = 1;
    precalctest::writeFile(folder.path() / "claims.zip", claimsAnEntry);
    EXPECT_FALSE(ZipReader(asBoost(folder.path() / "claims.zip")));
}

TEST(ZipReader, ARandomOrTruncatedFileIsNoArchive)
{
    face_testing::TempFolder folder;
    writeArchive(folder.path() / "a.zip", {{"x", sampleBytes(4000, 4)}});
    Bytes bytes = precalctest::readFile(folder.path() / "a.zip");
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
    huge.zip64 = true;
    huge.uncompressedSize = std::uint64_t(1) << 41; // 2 TiB

    HandMadeEntry bomb = precalctest::deflatedEntry("bomb", oneMebibyte);
    bomb.uncompressedSize = 40; // claims 40 bytes, inflates to a mebibyte

    HandMadeEntry damaged = precalctest::deflatedEntry("damaged", sampleBytes(5000, 8));
    for (std::size_t i = 10; i < damaged.stored.size(); i += 13)
        damaged.stored[i] ^= 0x5a;

    HandMadeEntry wrongChecksum = precalctest::storedEntry("wrong checksum", small);
    wrongChecksum.crc ^= 1;

    HandMadeEntry shortStream = precalctest::deflatedEntry("short", sampleBytes(5000, 9));
    shortStream.uncompressedSize += 100;

    HandMadeEntry pastTheEnd = precalctest::storedEntry("past the end", small);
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
    for (HandMadeEntry const& entry : entries) {
        if (entry.name == "intact")
            continue;
        EXPECT_TRUE(reader.hasEntry(entry.name)) << entry.name;
        EXPECT_EQ(reader.readEntry(entry.name).buffer(), nullptr) << entry.name;
    }
    EXPECT_EQ(contentOf(reader.readEntry("intact")), small);
}

} // namespace
} // namespace zip_utils
