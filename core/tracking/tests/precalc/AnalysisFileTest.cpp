// The analysis file: the exact bytes of its entries, entry names, the writer's checks, and every
// failure of the reader, on small files written entry by entry.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <limits>
#include <thread>

#include "ArchiveContents.h"
#include "face_testing/LogCapture.h"
#include "face_testing/TempFolder.h"
#include "testsupport/FailureText.h"
#include "wn/precalc/Exceptions.h"
#include "wn/precalc/Loader.h"
#include "wn/precalc/detail/Format.h"
#include "wn/precalc/detail/Saver.h"
#include "zip_utils/ZipWriter.h"

namespace wn::precalc {
namespace {

using precalctest::append;
using precalctest::asBoost;
using precalctest::Bytes;
using wn::math::FeatureInfo;
using wn::math::FeatureInfoList;

constexpr char CORRUPTED[] = "analysis file seems to be corrupted";

Bytes magic()
{
    return {'S', 'W', 'P', 'C', 0, 0, 0, 0};
}

// A frame entry's head as the format lays it out.
Bytes frameHead(std::uint64_t offset, std::uint64_t size, std::uint64_t version = 7)
{
    // A frame entry's head is 32 bytes: the eight magic bytes, then version, data offset and data
    // size as 64-bit values. The offset counts from the start of the entry, so 32 means the
    // records follow the head directly.
    Bytes bytes = magic();
    append<std::uint64_t>(bytes, version);
    append<std::uint64_t>(bytes, offset);
    append<std::uint64_t>(bytes, size);
    return bytes;
}

// A header entry is 40 bytes: magic, then version, width and height as 64-bit values, then the
// first and last frame as 32-bit values. For example, 1920 is stored as 0x80 0x07 followed by six
// zero bytes.
Bytes headerEntry(std::uint64_t width, std::uint64_t height, std::int32_t first, std::int32_t last,
                  std::uint64_t version = 7)
{
    Bytes bytes = magic();
    append<std::uint64_t>(bytes, version);
    append<std::uint64_t>(bytes, width);
    append<std::uint64_t>(bytes, height);
    append<std::int32_t>(bytes, first);
    append<std::int32_t>(bytes, last);
    return bytes;
}

// Concatenates each feature's serialized record in the order given, without sorting. The sizes
// used below (56 bytes for two features, 84 for three) take each record as 28 bytes.
Bytes recordsOf(FeatureInfoList const& features)
{
    Bytes bytes;
    for (FeatureInfo const& feature : features) {
        const wn::math::FeatureRecord record = wn::math::toRecord(feature);
        bytes.insert(bytes.end(), record.begin(), record.end());
    }
    return bytes;
}

// The left operand is taken by value, so `a + b` extends a copy and never changes the caller's
// bytes.
Bytes operator+(Bytes a, Bytes const& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

FeatureInfoList sampleFeatures()
{
    // The ids 3 and 7 are already ascending, so the saver keeps this order. The first feature sets
    // its flow quality explicitly and the second uses the default.
    return {FeatureInfo(3, 10.5f, 20.25f, 0.5f, {0.125f, 2.5f, true}), FeatureInfo(7, 300.0f, 1.0f, 0.75f)};
}

void expectSameFeatures(FeatureInfoList const& actual, FeatureInfoList const& expected)
{
    // Features are compared through their records, so only what the file stores counts. A size
    // mismatch stops this helper only, not the calling test.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i)
        EXPECT_EQ(wn::math::toRecord(actual[i]), wn::math::toRecord(expected[i])) << "feature " << i;
}

void writeEntries(std::filesystem::path const& path, std::vector<std::pair<std::string, Bytes>> const& entries)
{
    // Entries are written in the order given. A failed ASSERT here returns from this void helper,
    // and the test then goes on.
    zip_utils::ZipWriter writer(asBoost(path), 1);
    for (auto const& [name, bytes] : entries)
        ASSERT_TRUE(writer.writeEntry(name, bytes.data(), bytes.size()));
    ASSERT_TRUE(writer.finish());
}

TEST(AnalysisFile, EntryNamesAreFrameNumbersWithTheirDirection)
{
    // Whole numbers up to 1e18 are named as integers. Other values come out with 19 significant
    // digits, in exponent form for 1e19 and 1e-5, which shows the binary value of 0.1. A backward
    // frame adds "_backward" to the name.
    const std::vector<std::tuple<double, bool, std::string>> cases{{12.0, true, "12"},
                                                                   {12.0, false, "12_backward"},
                                                                   {-3.0, true, "-3"},
                                                                   {-3.0, false, "-3_backward"},
                                                                   {0.0, true, "0"},
                                                                   {0.1, true, "0.1000000000000000056"},
                                                                   {123456789.0, true, "123456789"},
                                                                   {1e18, true, "1000000000000000000"},
                                                                   {1e19, true, "1e+19"},
                                                                   {1e-5, true, "1.000000000000000082e-05"}};
    for (auto const& [time, forward, name] : cases)
        EXPECT_EQ(detail::makeFrameEntryName(time, forward), name) << time;
}

TEST(AnalysisFile, SaverWritesTheHeaderAndFrameEntriesByteForByte)
{
    face_testing::TempFolder folder;
    const std::filesystem::path path = folder.path() / "clip.analysis";
    {
        // The saver's scope ends before the archive is read, so its entries are on disk when the
        // checks run.
        detail::Saver saver(asBoost(path));
        ASSERT_TRUE(saver.save(12, sampleFeatures(), true));
        ASSERT_TRUE(saver.save(12, {}, false));
        ASSERT_TRUE(saver.saveHeader({1920, 1080, 0, 99}));
        ASSERT_TRUE(saver.finish());
    }
    // Entries appear in the order of the save calls: the header, saved last, comes last.
    EXPECT_EQ(precalctest::entryNames(path), (std::vector<std::string>{"12", "12_backward", "HEADER"}));

    // Worked header: magic and version 7 fill 16 bytes, then width 1920 (0x0780) and height 1080
    // (0x0438) as little-endian 64-bit values, then first 0 and last 99 as 32-bit values.
    Bytes header = {'S', 'W', 'P', 'C', 0, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0};
    header = header + Bytes{0x80, 0x07, 0, 0, 0, 0, 0, 0} + Bytes{0x38, 0x04, 0, 0, 0, 0, 0, 0};
    header = header + Bytes{0, 0, 0, 0, 99, 0, 0, 0};
    EXPECT_EQ(precalctest::entryContent(path, "HEADER"), header);

    // Two 28-byte records give a data size of 56. An empty backward list still writes the head,
    // with offset 32 and size 0.
    EXPECT_EQ(precalctest::entryContent(path, "12"), frameHead(32, 56) + recordsOf(sampleFeatures()));
    EXPECT_EQ(precalctest::entryContent(path, "12_backward"), frameHead(32, 0));

    const Loader loader(asBoost(path));
    EXPECT_EQ(loader.loadInfo(), (PrecalcInfo{1920, 1080, 0, 99}));
    expectSameFeatures(loader.load(12, true), sampleFeatures());
    EXPECT_TRUE(loader.load(12, false).empty());
}

TEST(AnalysisFile, UnsortedFeaturesAreStoredByUnsignedIdAndTheCallersListIsKept)
{
    face_testing::TempFolder folder;
    const std::filesystem::path path = folder.path() / "a.analysis";
    // The id 4294967295 is the largest unsigned 32-bit value, so it must sort last. It would sort
    // first if ids were read as signed.
    const FeatureInfoList unsorted{FeatureInfo(5, 1, 1, 1), FeatureInfo(4294967295u, 2, 2, 2), FeatureInfo(1, 3, 3, 3)};
    const FeatureInfoList kept = unsorted;
    {
        // The saver is destroyed without finish(), yet the archive is still expected to hold its
        // entry.
        detail::Saver saver(asBoost(path));
        ASSERT_TRUE(saver.save(-3, unsorted, false));
    }
    // Saving sorts a copy: the caller's list keeps its order.
    expectSameFeatures(unsorted, kept);
    // Expected stored order is ids 1, 5, 4294967295, and 84 bytes is three records.
    const FeatureInfoList sorted{unsorted[2], unsorted[0], unsorted[1]};
    EXPECT_EQ(precalctest::entryContent(path, "-3_backward"), frameHead(32, 84) + recordsOf(sorted));
}

TEST(AnalysisFile, SaverRefusesTargetsItMustNotCreateOrReplace)
{
    face_testing::TempFolder folder;
    const std::filesystem::path missingFolder = folder.path() / "missing";
    // Each case pairs the path given with the path the exception reports. A relative path is
    // reported made absolute against the current directory, and a folder cannot be opened as the
    // file.
    const std::vector<std::pair<std::filesystem::path, std::filesystem::path>> cases{
        {missingFolder / "a.analysis", missingFolder / "a.analysis"},
        {folder.path(), folder.path()},
        {"no-such-folder-here/a.analysis", std::filesystem::current_path() / "no-such-folder-here/a.analysis"}};
    for (auto const& [given, reported] : cases) {
        SCOPED_TRACE(given);
        try {
            detail::Saver saver(asBoost(given));
            ADD_FAILURE() << "no exception";
        } catch (PrecalcOpenFileException const& error) {
            EXPECT_STREQ(error.what(), "failed to open the file");
            EXPECT_EQ(error.path(), reported.string());
        }
    }
    // A failed open must not create the missing parent folders.
    EXPECT_FALSE(std::filesystem::exists(missingFolder));
    EXPECT_FALSE(std::filesystem::exists("no-such-folder-here"));
}

TEST(AnalysisFile, SaverReplacesAnExistingFile)
{
    face_testing::TempFolder folder;
    const std::filesystem::path path = folder.path() / "a.analysis";
    // The file already holds a header and frame "5". After the new saver writes, only its own
    // entry "6" may remain, so the file is replaced rather than added to.
    writeEntries(path, {{"HEADER", headerEntry(1, 1, 0, 0)}, {"5", frameHead(32, 0)}});
    {
        detail::Saver saver(asBoost(path));
        ASSERT_TRUE(saver.save(6, sampleFeatures(), true));
    }
    EXPECT_EQ(precalctest::entryNames(path), (std::vector<std::string>{"6"}));
}

// Files written entry by entry, each damaged in one way; `loadInfo` and `load(12, forward)` answer, and
// a failed load into a list leaves the list as it was.
struct DamagedFile {
    // Used both as the trace label and as the archive's file name.
    std::string name;
    std::vector<std::pair<std::string, Bytes>> entries;
    std::string infoFailure; // empty: loads
    // Empty means load(12, true) returns the sample features. Otherwise it is the expected failure
    // text for both forms of load.
    std::string frameFailure;
};

TEST(AnalysisFile, LoaderReportsEveryKindOfDamage)
{
    const Bytes header = headerEntry(640, 480, 10, 20);
    const Bytes records = recordsOf(sampleFeatures());
    const Bytes frame = frameHead(32, 56) + records;
    auto withHeader = [&](std::string const& name, Bytes bytes) {
        return std::vector<std::pair<std::string, Bytes>>{{"HEADER", header}, {name, std::move(bytes)}};
    };
    // Byte 7 is the last magic byte, so this header differs from a valid one only in its magic.
    Bytes otherMagic = header;
    otherMagic[7] = 1;
    Bytes otherFrameMagic = frame;
    otherFrameMagic[0] = 's';
    const std::string version8 = "the analysis file version (8) doesn't match the expected version (7)";
    // An offset of 2^63 lies far beyond any entry, so adding a size to it cannot land back inside
    // the entry unnoticed.
    const std::uint64_t huge = std::uint64_t(1) << 63;

    // Header damage fails only loadInfo, and frame entries still load. Entry damage fails only the
    // frame load. Worked limits: 31 bytes is one short of the head, and 30 is not a multiple of
    // 28. A size of 84 claims three records where two follow. Offset 89 is one past the 88-byte
    // entry. Offset 60 plus 2^64 - 28 wraps to 32, which a check of offset + size against the
    // length alone would accept.
    const std::vector<DamagedFile> cases{
        {"intact", withHeader("12", frame), "", ""},
        {"no header", {{"12", frame}}, CORRUPTED, ""},
        {"header too short", {{"HEADER", Bytes(header.begin(), header.end() - 1)}, {"12", frame}}, CORRUPTED, ""},
        {"header too long", {{"HEADER", header + Bytes{0}}, {"12", frame}}, CORRUPTED, ""},
        {"header magic", {{"HEADER", otherMagic}, {"12", frame}}, CORRUPTED, ""},
        {"header version", {{"HEADER", headerEntry(640, 480, 10, 20, 8)}, {"12", frame}}, version8, ""},
        {"entry too short", withHeader("12", Bytes(frame.begin(), frame.begin() + 31)), "", CORRUPTED},
        {"entry magic", withHeader("12", otherFrameMagic), "", CORRUPTED},
        {"entry version", withHeader("12", frameHead(32, 56, 8) + records), "", version8},
        {"data size 30", withHeader("12", frameHead(32, 30) + records), "", CORRUPTED},
        {"data past the entry", withHeader("12", frameHead(32, 84) + records), "", CORRUPTED},
        {"offset past the entry", withHeader("12", frameHead(89, 0) + records), "", CORRUPTED},
        {"offset 2^63", withHeader("12", frameHead(huge, 56) + records), "", CORRUPTED},
        {"size wrapping around", withHeader("12", frameHead(60, std::uint64_t(0) - 28) + records), "", CORRUPTED},
    };
    face_testing::TempFolder folder;
    for (DamagedFile const& file : cases) {
        SCOPED_TRACE(file.name);
        const std::filesystem::path path = folder.path() / (file.name + ".analysis");
        writeEntries(path, file.entries);
        const Loader loader(asBoost(path));
        // Wherever the header is intact, loadInfo must return its exact values.
        if (file.infoFailure.empty())
            EXPECT_EQ(loader.loadInfo(), (PrecalcInfo{640, 480, 10, 20}));
        else
            EXPECT_EQ(testsupport::failureText([&] { loader.loadInfo(); }), file.infoFailure);
        // Entries that load skip the held-list check below.
        if (file.frameFailure.empty()) {
            expectSameFeatures(loader.load(12, true), sampleFeatures());
            continue;
        }
        EXPECT_EQ(testsupport::failureText([&] { loader.load(12, true); }), file.frameFailure);
        // A list read into keeps what it held: none of the entry's bytes reach it.
        const FeatureInfoList before{FeatureInfo(99, 9, 9, 9, {9, 9, true})};
        FeatureInfoList held = before;
        EXPECT_EQ(testsupport::failureText([&] { loader.load(12, true, held); }), file.frameFailure);
        expectSameFeatures(held, before);
    }
}

TEST(AnalysisFile, LoaderHonoursTheDataOffsetAndIgnoresTrailingBytes)
{
    face_testing::TempFolder folder;
    const std::filesystem::path path = folder.path() / "a.analysis";
    const Bytes records = recordsOf(sampleFeatures());
    writeEntries(
        path,
        {{"1", frameHead(40, 56) + Bytes(8, 0xee) + records + Bytes(5, 0xdd)}, {"2", frameHead(32, 28) + records}});
    const Loader loader(asBoost(path));
    expectSameFeatures(loader.load(1, true), sampleFeatures());
    expectSameFeatures(loader.load(2, true), {sampleFeatures()[0]});
}

TEST(AnalysisFile, LoadingIntoAListReplacesWhatItHeld)
{
    face_testing::TempFolder folder;
    const std::filesystem::path path = folder.path() / "a.analysis";
    Bytes records = recordsOf(sampleFeatures());
    // Byte 24 of each 28-byte record is the tracked flag. The first record gets 0xff and must
    // still read as tracked, while the second record's flag is cleared.
    records[24] = 0xff; // any non-zero flag means followed
    records[28 + 24] = 0;
    writeEntries(path, {{"1", frameHead(32, 56) + records}});
    FeatureInfoList expected = sampleFeatures();
    expected[1].flowQuality.tracked = false;
    const Loader loader(asBoost(path));
    // Lists starting empty, shorter and longer than the entry must all end up holding exactly the
    // entry's two features.
    for (std::size_t held : {0, 1, 5}) {
        FeatureInfoList list(held, FeatureInfo(99, 9, 9, 9, {9, 9, true}));
        loader.load(1, true, list);
        expectSameFeatures(list, expected);
    }
}

TEST(AnalysisFile, MissingFramesAndFilesAreReportedAndTheLoaderStaysUsable)
{
    face_testing::TempFolder folder;
    const std::filesystem::path path = folder.path() / "a.analysis";
    writeEntries(path, {{"HEADER", headerEntry(8, 8, 0, 12)}, {"12", frameHead(32, 0)}});
    const Loader loader(asBoost(path));
    try {
        // Only frame 12 forward exists, so asking for it backward must report the time and
        // direction asked for.
        loader.load(12, false);
        FAIL() << "no exception";
    } catch (MissingDataException const& error) {
        EXPECT_STREQ(error.what(), "there is no precalculated data for the current frame");
        EXPECT_EQ(error.time(), 12.0);
        EXPECT_FALSE(error.forward());
    }
    EXPECT_THROW(loader.load(13, true), MissingDataException);
    // After the failures the same loader still reads the existing entry and the header.
    EXPECT_TRUE(loader.load(12, true).empty());
    EXPECT_EQ(loader.loadInfo().lastFrame, 12);

    const std::filesystem::path missing = folder.path() / "missing.analysis";
    // Constructing a loader for a missing file does not throw. Each later call reports the open
    // failure again, with the path.
    const Loader noFile(asBoost(missing));
    for (int call = 0; call < 2; ++call) {
        try {
            call == 0 ? void(noFile.loadInfo()) : void(noFile.load(0, true));
            ADD_FAILURE() << "no exception";
        } catch (PrecalcOpenFileException const& error) {
            EXPECT_STREQ(error.what(), "failed to open the file");
            EXPECT_EQ(error.path(), missing.string());
        }
    }
}

// Trackers sharing a reader read ahead on pool threads while others read it: every thread must get
// its own frame's features, whatever the others ask at the same time.
TEST(AnalysisFile, OneReaderServesSeveralThreadsAtOnce)
{
    face_testing::TempFolder folder;
    const std::filesystem::path path = folder.path() / "a.analysis";
    // Each frame gets 200 + 150 × frame features, so sizes run from 200 to 950.
    constexpr int FRAMES = 6;
    std::vector<FeatureInfoList> framesFeatures(FRAMES);
    {
        detail::Saver saver(asBoost(path));
        ASSERT_TRUE(saver.saveHeader({64, 48, 0, FRAMES - 1}));
        for (int frame = 0; frame < FRAMES; ++frame) {
            // Sizes differ per frame, so a shared buffer resized under a reader shows.
            for (std::uint32_t id = 0; id < 200u + 150u * std::uint32_t(frame); ++id)
                framesFeatures[frame].emplace_back(id, float(frame), float(id), 0.5f, wn::math::FlowQuality{});
            ASSERT_TRUE(saver.save(frame, framesFeatures[frame], true));
        }
    }
    const Loader loader(asBoost(path));
    std::atomic<int> wrong{0};
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            FeatureInfoList list;
            for (int round = 0; round < 60; ++round) {
                // Shifting by the thread index makes the threads ask for different frames in the
                // same round.
                const int frame = (t + round) % FRAMES;
                try {
                    // Every tenth round also reads the header, mixing header reads with frame
                    // reads.
                    if (round % 10 == 0 && loader.loadInfo().lastFrame != FRAMES - 1)
                        ++wrong;
                    loader.load(frame, true, list);
                    if (list.size() != framesFeatures[frame].size() ||
                        !std::equal(list.begin(), list.end(), framesFeatures[frame].begin(),
                                    [](FeatureInfo const& a, FeatureInfo const& b) {
                                        return wn::math::toRecord(a) == wn::math::toRecord(b);
                                    }))
                        ++wrong;
                } catch (std::exception const&) {
                    ++failed;
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(failed, 0);
}

TEST(AnalysisFile, AnEntryThatCannotBeExtractedIsDamageNotMissingData)
{
    face_testing::TempFolder folder;
    const std::filesystem::path path = folder.path() / "a.analysis";
    precalctest::HandMadeEntry damaged = precalctest::storedEntry("12", frameHead(32, 0));
    // Flipping one bit of the stored CRC makes the entry fail extraction while its name stays
    // listed.
    damaged.crc ^= 1;
    precalctest::writeFile(path, precalctest::handMadeArchive({damaged}));
    const Loader loader(asBoost(path));
    EXPECT_EQ(testsupport::failureText([&] { loader.load(12, true); }), CORRUPTED);
    // No backward entry exists, so that request must still be reported as missing data, not as
    // damage.
    EXPECT_EQ(testsupport::failureText([&] { loader.load(12, false); }),
              "there is no precalculated data for the current frame");
}

TEST(AnalysisFile, EntryNamesAreOnlyLookedUpNeverUsedAsPaths)
{
    face_testing::TempFolder folder;
    const std::filesystem::path inner = folder.path() / "inner";
    std::filesystem::create_directory(inner);
    const std::filesystem::path path = inner / "a.analysis";
    // The entry named "../12" must not match frame 12. It must not be written outside the archive
    // either.
    writeEntries(path,
                 {{"../12", frameHead(32, 56) + recordsOf(sampleFeatures())}, {"HEADER", headerEntry(4, 4, 12, 12)}});
    const Loader loader(asBoost(path));
    EXPECT_EQ(loader.loadInfo(), (PrecalcInfo{4, 4, 12, 12}));
    EXPECT_THROW(loader.load(12, true), MissingDataException);
    std::vector<std::filesystem::path> files;
    for (auto const& entry : std::filesystem::recursive_directory_iterator(folder.path()))
        files.push_back(entry.path());
    // Only the folder "inner" and the archive itself may exist after loading.
    EXPECT_EQ(files.size(), 2u);
}

TEST(AnalysisFile, ReaderAndWriterLogWhatTheyOpenAndLoad)
{
    face_testing::TempFolder folder;
    // Clearing after install keeps only this test's messages.
    face_testing::LogCapture::install();
    face_testing::LogCapture::clear();
    // The space in the name shows how paths are quoted in the log.
    const std::filesystem::path path = folder.path() / "a b.analysis";
    {
        detail::Saver saver(asBoost(path));
        // Ids 7 then 3 are out of order, which the saver logs before storing them sorted.
        saver.save(4, {sampleFeatures()[1], sampleFeatures()[0]}, false);
    }
    const Loader loader(asBoost(path));
    loader.load(4, false);
    // The log wraps the already quoted path in a second pair of quotes.
    const std::string quoted = '"' + path.string() + '"';
    EXPECT_EQ(face_testing::LogCapture::messages("DEBUG"),
              (std::vector<std::string>{"opening \"" + quoted + "\" precalc file",
                                        "saving to precalc 2 backward features in frame 4", "features are not sorted!",
                                        "Precalc: opening \"" + quoted + "\" precalc file",
                                        "Precalc: loading backward features at frame 4", "2 features loaded"}));
}

} // namespace
} // namespace wn::precalc
