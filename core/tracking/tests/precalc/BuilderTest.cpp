// The analysis builder and its resumable job: progress reports, frame loads and entries, quiet stops,
// failures, and the unwinding of an unfinished job, on small synthetic clips.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>

#include "ArchiveContents.h"
#include "ClipClient.h"
#include "FullDisk.h"
#include "face_testing/LogCapture.h"
#include "face_testing/TempFolder.h"
#include "wn/precalc/Calculation.h"
#include "wn/precalc/Exceptions.h"
#include "wn/precalc/Loader.h"
#include "wn/precalc/PrecalcComputation.h"

namespace wn::precalc {
namespace {

using precalctest::asBoost;
using precalctest::ClipClient;
using precalctest::Report;
using Names = std::vector<std::string>;

// Kept small so each build is quick; the builder is given the same size, and a complete file's
// header is expected to report it back.
constexpr int WIDTH = 128;
constexpr int HEIGHT = 96;

// ClipClient shifts builder frames by its firstFrame, so a clip of `frames` frames serves any
// builder range of that length, e.g. 10..12 with smallClip(3).
clip::Scene smallClip(int frames)
{
    return clip::movingPlaneClip(WIDTH, HEIGHT, frames, 5u);
}

// Entry names of frames first..last (both directions) and, when complete, "HEADER", sorted.
Names entriesOf(int first, int last, bool complete)
{
    Names names;
    for (int frame = first; frame <= last; ++frame) {
        names.push_back(std::to_string(frame));
        names.push_back(std::to_string(frame) + "_backward");
    }
    if (complete)
        names.push_back("HEADER");
    // Sorting makes the comparison independent of archive order; digits sort before letters, so
    // entriesOf(10, 12, true) ends "12", "12_backward", "HEADER".
    std::sort(names.begin(), names.end());
    return names;
}

Names sortedEntryNames(std::filesystem::path const& path)
{
    // entryNames gives directory order, which these tests do not fix, so it is sorted like
    // entriesOf.
    Names names = precalctest::entryNames(path);
    std::sort(names.begin(), names.end());
    return names;
}

PrecalcComputation::ImageLoader loaderOf(ClipClient& client)
{
    // The lambda holds the client by reference, so the client must outlive every job built from
    // this loader.
    return [&client](int frame) { return client.loadImageAt(frame); };
}

TEST(Builder, ReportsAndLoadsEveryFrameOncePerPassAndSavesBothEntries)
{
    struct Case {
        int first;
        int last;
        std::vector<Report> reports;
        std::vector<int> loads;
    };
    // N frames make 2N steps: the report before step i has progress i/2N and says 2N-i frames are
    // left. For 10..12 that is 0/6 to 5/6; no report reaches 1.0. Each pass loads every frame
    // once, so the last frame is loaded twice in a row.
    const std::vector<Case> cases{
        {7, 7, {{0.0, "2 frames left. Forward pass: 0/1"}, {0.5, "1 frames left. Backward pass: 0/1"}}, {7, 7}},
        {10,
         12,
         {{0.0, "6 frames left. Forward pass: 0/3"},
          {1.0 / 6, "5 frames left. Forward pass: 1/3"},
          {2.0 / 6, "4 frames left. Forward pass: 2/3"},
          {3.0 / 6, "3 frames left. Backward pass: 0/3"},
          {4.0 / 6, "2 frames left. Backward pass: 1/3"},
          {5.0 / 6, "1 frames left. Backward pass: 2/3"}},
         {10, 11, 12, 12, 11, 10}},
    };
    const clip::Scene scene = smallClip(3);
    face_testing::TempFolder folder;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.first);
        const std::filesystem::path path = folder.path() / (std::to_string(c.first) + ".analysis");
        // Builder frame c.first is scene frame 0, so the single-frame case 7..7 renders the clip's
        // first frame.
        ClipClient client(scene, c.first);
        calculateRgbInput(asBoost(path), WIDTH, HEIGHT, c.first, c.last, client, false);
        EXPECT_EQ(client.reports, c.reports);
        EXPECT_EQ(client.loads, c.loads);
        // A complete build keeps both directions of every frame plus HEADER.
        EXPECT_EQ(sortedEntryNames(path), entriesOf(c.first, c.last, true));
        // Only a complete file has a header; loadInfo reads width, height and range from it.
        EXPECT_EQ(Loader(asBoost(path)).loadInfo(), (PrecalcInfo{WIDTH, HEIGHT, c.first, c.last}));
    }
}

// A forward pass over frames 10..17 that cannot go on at frame k keeps the entries whose saves had
// started, and no header.
TEST(Builder, AStopEndsTheBuildQuietlyKeepingTheSavesThatHadStarted)
{
    struct Case {
        int stopAt;
        // goOn returns false at report index stopAt - 10. Report i comes before frame 10 + i in
        // the forward pass, as report 0 reads "Forward pass: 0/8".
        bool byClient; // the client says stop; otherwise it has no image
        int lastKept; // entries 10..lastKept remain; below 10 none
    };
    // The table shows saves lagging loads. With frame 14 missing, entries 10 and 11 remain, while
    // 12 and 13 were loaded in order before 14 and leave no entry. Stopping at 10 keeps nothing.
    const std::vector<Case> cases{{10, false, 9},  {11, false, 10}, {12, false, 10}, {13, false, 10}, {14, false, 11},
                                  {16, false, 13}, {10, true, 9},   {12, true, 10},  {15, true, 12}};
    const clip::Scene scene = smallClip(8);
    face_testing::TempFolder folder;
    // The capture is installed once; each case clears it so messages() holds only that case's
    // lines.
    face_testing::LogCapture::install();
    for (Case const& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.stopAt << (c.byClient ? " by the client" : " without image"));
        face_testing::LogCapture::clear();
        const std::filesystem::path path = folder.path() / "a.analysis";
        ClipClient client(scene, 10);
        // The lambda captures c by reference, which is valid only while this iteration runs.
        if (c.byClient)
            client.goOn = [&](std::size_t report) { return report != std::size_t(c.stopAt - 10); };
        else
            client.missing = {c.stopAt};
        // A stop is not an error: the build returns normally in both kinds of case.
        EXPECT_NO_THROW(calculateRgbInput(asBoost(path), WIDTH, HEIGHT, 10, 17, client, false));
        Names kept;
        for (int frame = 10; frame <= c.lastKept; ++frame)
            kept.push_back(std::to_string(frame));
        std::sort(kept.begin(), kept.end());
        if (kept.empty())
            EXPECT_EQ(precalctest::readFile(path).size(), 22u); // an archive without entries
        else
            EXPECT_EQ(sortedEntryNames(path), kept);
        EXPECT_EQ(face_testing::LogCapture::messages("INFO"),
                  (Names{c.byClient ? "precalc canceled by user" : "precalc canceled. Failed to load input image"}));
        // A stopped build writes no header, so loadInfo refuses the file.
        EXPECT_THROW(Loader(asBoost(path)).loadInfo(), PrecalcLoadingException);
    }
}

TEST(Builder, RefusesAnInvertedRangeAndATargetItCannotCreateBeforeLoadingAnything)
{
    const clip::Scene scene = smallClip(2);
    face_testing::TempFolder folder;
    ClipClient client(scene);
    const std::filesystem::path path = folder.path() / "a.analysis";
    // The check of the range comes first: both the function and the job constructor throw, and no
    // file appears.
    EXPECT_THROW(calculateRgbInput(asBoost(path), WIDTH, HEIGHT, 1, 0, client, false), std::invalid_argument);
    EXPECT_THROW(PrecalcComputation(asBoost(path), WIDTH, HEIGHT, 1, 0, loaderOf(client), false),
                 std::invalid_argument);
    EXPECT_FALSE(std::filesystem::exists(path));
    // The parent folder does not exist, so opening the target fails.
    EXPECT_THROW(
        calculateRgbInput(asBoost(folder.path() / "missing" / "a.analysis"), WIDTH, HEIGHT, 0, 1, client, false),
        PrecalcOpenFileException);
    // Neither refusal reported progress or loaded a frame.
    EXPECT_TRUE(client.reports.empty());
    EXPECT_TRUE(client.loads.empty());
}

TEST(Builder, AFileThatCannotBeWrittenFailsTheBuild)
{
    const clip::Scene scene = smallClip(3);
    face_testing::TempFolder folder;
    const std::string text = "Failed to save the analysis. Please check the file name";
    // The disk fills up once the build has started.
    std::optional<precalctest::FullDisk> full;
    ClipClient client(scene);
    client.goOn = [&](std::size_t report) {
        // Report 1 comes after the build has begun. A limit of 0 makes any write that grows a file
        // fail, and SIGXFSZ is ignored meanwhile.
        if (report == 1)
            full.emplace(0);
        return true;
    };
    try {
        calculateRgbInput(asBoost(folder.path() / "a.analysis"), WIDTH, HEIGHT, 0, 2, client, false);
        ADD_FAILURE() << "no exception";
    } catch (CalculationException const& error) {
        EXPECT_EQ(error.what(), text);
    }
    // The limit is lifted before the job part, which must first create its file with room.
    full.reset();

    ClipClient jobClient(scene);
    PrecalcComputation job(asBoost(folder.path() / "b.analysis"), WIDTH, HEIGHT, 0, 2, loaderOf(jobClient), false);
    // The first resume runs without the limit; the file does not exist before it.
    job.resume();
    {
        // The scope restores the limit before the finish check below.
        precalctest::FullDisk fullNow(0);
        try {
            while (!job.isFinished())
                job.resume();
            ADD_FAILURE() << "no exception";
        } catch (PrecalcComputationException const& error) {
            EXPECT_EQ(error.what(), text);
        }
    }
    // A job whose resume threw counts as finished.
    EXPECT_TRUE(job.isFinished());
}

// Frames of one grey: nothing to detect, so every entry is an empty list and the file's size is the
// same on every build.
class FlatClient : public RgbCalculationClient {
public:
    bool onProgress(double, std::string const&) override { return true; }
    std::optional<cv::Mat_<cv::Vec3f>> loadImageAt(int) override
    {
        // Every frame is the same mid-grey image, so each build gives the same bytes, which lets
        // the size measured below apply to the next build.
        return cv::Mat_<cv::Vec3f>(HEIGHT, WIDTH, cv::Vec3f(0.5f, 0.5f, 0.5f));
    }
};

TEST(Builder, AnArchiveThatCannotBeCompletedFailsTheBuild)
{
    face_testing::TempFolder folder;
    const std::filesystem::path complete = folder.path() / "complete.analysis";
    FlatClient client;
    calculateRgbInput(asBoost(complete), WIDTH, HEIGHT, 0, 2, client, false);
    // Where the central directory starts, from the end record.
    const precalctest::Bytes bytes = precalctest::readFile(complete);
    ASSERT_GE(bytes.size(), 22u);
    std::uint32_t directoryOffset = 0;
    // With no archive comment, the end record's last six bytes are the directory offset (u32) and
    // the comment length (u16).
    std::memcpy(&directoryOffset, bytes.data() + bytes.size() - 6, 4);

    // Every entry fits on the disk, the central directory does not.
    precalctest::FullDisk full(directoryOffset);
    EXPECT_THROW(calculateRgbInput(asBoost(folder.path() / "a.analysis"), WIDTH, HEIGHT, 0, 2, client, false),
                 CalculationException);
}

TEST(Builder, AFailedFrameStepFailsTheBuildInsteadOfSavingAStaleList)
{
    const clip::Scene scene = smallClip(3);
    face_testing::TempFolder folder;
    // Frame 1 comes in another size: following features into it fails.
    class ResizingClient : public ClipClient {
    public:
        using ClipClient::ClipClient;
        std::optional<cv::Mat_<cv::Vec3f>> loadImageAt(int frame) override
        {
            std::optional<cv::Mat_<cv::Vec3f>> image = ClipClient::loadImageAt(frame);
            // Only frame 1 is cropped to a quarter of the area; clone() gives the result its own
            // pixels instead of a view into the cached render.
            if (image && frame == 1)
                return cv::Mat_<cv::Vec3f>((*image)(cv::Rect(0, 0, WIDTH / 2, HEIGHT / 2)).clone());
            return image;
        }
    } client(scene);
    const std::filesystem::path path = folder.path() / "a.analysis";
    EXPECT_THROW(calculateRgbInput(asBoost(path), WIDTH, HEIGHT, 0, 2, client, false), std::exception);
    // Frame 0's forward entry was saved; the failed step into frame 1 leaves no entry for frame 1.
    EXPECT_EQ(sortedEntryNames(path), (Names{"0"}));
}

TEST(Builder, LogsTheBuildAndEveryFrameItLoads)
{
    const clip::Scene scene = smallClip(1);
    face_testing::TempFolder folder;
    face_testing::LogCapture::install();
    face_testing::LogCapture::clear();
    const std::filesystem::path path = folder.path() / "a.analysis";
    ClipClient client(scene, 4);
    // With the last argument true, the start line says "with GPU".
    calculateRgbInput(asBoost(path), WIDTH, HEIGHT, 4, 4, client, true);
    Names lines;
    for (std::string const& line : face_testing::LogCapture::messages("DEBUG"))
        if (line.starts_with("starting") || line.starts_with("loading"))
            lines.push_back(line);
    // One start line, then one load per pass, so frame 4 appears twice.
    EXPECT_EQ(lines,
              (Names{"starting precalc for file \"" + path.string() + "\", frame range 4-4 with GPU",
                     "loading input image from frame 4", "loading input image from frame 4"}));
}

TEST(PrecalcComputation, ReturnsAtEveryReportUntilTheFileIsComplete)
{
    const clip::Scene scene = smallClip(3);
    face_testing::TempFolder folder;
    const std::filesystem::path path = folder.path() / "a.analysis";
    ClipClient client(scene);
    PrecalcComputation job(asBoost(path), WIDTH, HEIGHT, 0, 2, loaderOf(client), false);
    // A job does nothing until its first resume: no progress, no message, no file.
    EXPECT_EQ(job.progress(), 0.0);
    EXPECT_EQ(job.progressMessage(), "");
    EXPECT_FALSE(job.isFinished());
    EXPECT_FALSE(std::filesystem::exists(path));

    std::vector<Report> reports;
    int resumes = 0;
    while (!job.isFinished()) {
        job.resume();
        ++resumes;
        // The resume that finishes the job leaves no report, so it is not recorded.
        if (!job.isFinished())
            reports.push_back({job.progress(), job.progressMessage()});
    }
    // Six resumes stop at the six reports; the seventh completes the file.
    EXPECT_EQ(resumes, 7);
    ASSERT_EQ(reports.size(), 6u);
    EXPECT_EQ(reports.front(), (Report{0.0, "6 frames left. Forward pass: 0/3"}));
    EXPECT_EQ(reports.back(), (Report{5.0 / 6, "1 frames left. Backward pass: 2/3"}));
    EXPECT_EQ(client.loads, (std::vector<int>{0, 1, 2, 2, 1, 0}));
    EXPECT_EQ(sortedEntryNames(path), entriesOf(0, 2, true));
    // Resuming a finished job does nothing and does not throw.
    EXPECT_NO_THROW(job.resume());
}

TEST(PrecalcComputation, ACancelEndsTheBuildQuietlyAtTheNextResume)
{
    const clip::Scene scene = smallClip(4);
    face_testing::TempFolder folder;
    // 0 cancels before any work; 3 cancels after three reports.
    for (int resumesBefore : {0, 3}) {
        SCOPED_TRACE(resumesBefore);
        const std::filesystem::path path = folder.path() / (std::to_string(resumesBefore) + ".analysis");
        ClipClient client(scene);
        PrecalcComputation job(asBoost(path), WIDTH, HEIGHT, 0, 3, loaderOf(client), false);
        for (int i = 0; i < resumesBefore; ++i)
            job.resume();
        job.cancel();
        EXPECT_NO_THROW(job.resume());
        EXPECT_TRUE(job.isFinished());
        EXPECT_THROW(Loader(asBoost(path)).loadInfo(), PrecalcLoadingException);
        if (resumesBefore == 0) {
            EXPECT_TRUE(client.loads.empty());
            // The cancelled first resume still sets the first message (4 frames, 8 steps) but
            // loads nothing.
            EXPECT_EQ(job.progressMessage(), "8 frames left. Forward pass: 0/4");
            // An archive without entries.
            EXPECT_EQ(precalctest::readFile(path).size(), 22u);
            // With no entries, frame 0's forward list is missing.
            EXPECT_THROW(Loader(asBoost(path)).load(0, true), MissingDataException);
        } else {
            EXPECT_EQ(sortedEntryNames(path), (Names{"0"}));
        }
    }
}

TEST(PrecalcComputation, AFailureComesOutOfTheResumeThatMetIt)
{
    const clip::Scene scene = smallClip(4);
    face_testing::TempFolder folder;
    ClipClient client(scene);
    // The loader throws from inside the job, which is expected to rethrow it as a
    // PrecalcComputationException with the same text.
    auto failingAt2 = [&](int frame) -> std::optional<cv::Mat_<cv::Vec3f>> {
        if (frame == 2)
            throw std::runtime_error("camera gone");
        return client.loadImageAt(frame);
    };
    struct Case {
        PrecalcComputation::ImageLoader loader;
        int resumesBeforeFailure;
        std::string text;
    };
    // With a null loader the first resume succeeds and the second fails, so the first resume calls
    // no loader; the failing loader is first asked for frame 2 in the fourth resume.
    const std::vector<Case> cases{{failingAt2, 3, "camera gone"}, {nullptr, 1, "bad_function_call"}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.text);
        PrecalcComputation job(asBoost(folder.path() / "a.analysis"), WIDTH, HEIGHT, 0, 3, c.loader, false);
        for (int i = 0; i < c.resumesBeforeFailure; ++i)
            ASSERT_NO_THROW(job.resume());
        try {
            job.resume();
            ADD_FAILURE() << "no exception";
        } catch (PrecalcComputationException const& error) {
            EXPECT_EQ(error.what(), c.text);
        }
        // A job that met a failure is finished, and further resumes are quiet.
        EXPECT_TRUE(job.isFinished());
        EXPECT_NO_THROW(job.resume());
    }
}

TEST(PrecalcComputation, DestroyingASuspendedJobLeavesAValidArchiveWithoutHeader)
{
    const clip::Scene scene = smallClip(6);
    face_testing::TempFolder folder;
    const std::filesystem::path path = folder.path() / "a.analysis";
    ClipClient client(scene);
    {
        PrecalcComputation job(asBoost(path), WIDTH, HEIGHT, 0, 5, loaderOf(client), false);
        // Six resumes stop at the sixth of twelve reports, just before forward step 5 for frame 5;
        // the job is then destroyed mid-build.
        for (int i = 0; i < 6; ++i)
            job.resume();
    }
    // Frames 0..2 had been saved or were being saved; frame 3 was in its step.
    EXPECT_EQ(sortedEntryNames(path), (Names{"0", "1", "2"}));
    EXPECT_THROW(Loader(asBoost(path)).loadInfo(), PrecalcLoadingException);
    // The kept entries can be read without a header, e.g. frame 2's forward list.
    EXPECT_NO_THROW(Loader(asBoost(path)).load(2, true));
}

} // namespace
} // namespace wn::precalc
