// The example host's calls on a short clip: every frame tracked, close to the truth, printed as it is
// measured, and the FBX file it writes read back through Assimp with one key per tracked frame at the
// tracked matrices. Then its parts a user meets first: the contact sheet, the analysis progress, the
// output checks and the command line.
#include "AnalysisProgress.h"
#include "BoxTracking.h"
#include "BoxScene.h"
#include "ClipLimits.h"
#include "ContactSheet.h"
#include "TestFolder.h"

#include <gtest/gtest.h>

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <tuple>

namespace {

using box_tracking_test::outputFolder;

// The FBX key at `index` as a model matrix: translation, rotation and scale composed again.
aiMatrix4x4 keyMatrix(aiNodeAnim const& channel, unsigned index)
{
    aiMatrix4x4 m(channel.mScalingKeys[index].mValue, channel.mRotationKeys[index].mValue,
                  channel.mPositionKeys[index].mValue);
    return m;
}

class BoxTracking : public ::testing::TestWithParam<bool> {};

TEST_P(BoxTracking, AShortClipIsTrackedCloseToTheTruthAndItsTrackReimports)
{
    box_tracking::Options options;
    options.width = box_tracking::MIN_WIDTH;
    options.height = box_tracking::MIN_HEIGHT;
    options.frames = 12;
    options.analysis = GetParam();
    options.fbxPath = (outputFolder() / (GetParam() ? "from-analysis.fbx" : "from-frames.fbx")).string();
    options.sheetPath = (outputFolder() / (GetParam() ? "from-analysis.png" : "from-frames.png")).string();
    std::ostringstream log;
    const box_tracking::Report report = box_tracking::trackBox(options, log);

    std::vector<int> everyFrame;
    for (int f = 0; f < options.frames; ++f)
        everyFrame.push_back(f);
    ASSERT_EQ(report.trackedFrames, everyFrame) << log.str();
    ASSERT_EQ(report.frames.size(), std::size_t(options.frames - 1));
    // About 0.4 px and 0.55 deg are measured: a box about 100 pixels wide shows its turn only weakly.
    EXPECT_LT(report.meanCornerPixels(), 2.0) << log.str();
    EXPECT_LT(report.meanRotationDegrees(), 1.5) << log.str();
    EXPECT_EQ(report.analysisMilliseconds > 0, GetParam());

    // One line per tracked frame, with that frame's figures and its time, which leaves the host's rendering
    // out and says so; the analysis shows its progress first.
    const std::string text = log.str();
    const std::regex frameLine(
        R"(frame (\d+): rotation ([0-9.]+) deg, corners mean ([0-9.]+) px, max [0-9.]+ px, [0-9.]+ ms without rendering\n)");
    std::vector<box_tracking::FrameError> printed;
    for (auto m = std::sregex_iterator(text.begin(), text.end(), frameLine); m != std::sregex_iterator(); ++m)
        printed.push_back({std::stoi((*m)[1]), std::stod((*m)[2]), std::stod((*m)[3])});
    ASSERT_EQ(printed.size(), report.frames.size()) << text;
    for (std::size_t i = 0; i < printed.size(); ++i) {
        EXPECT_EQ(printed[i].frame, report.frames[i].frame);
        EXPECT_NEAR(printed[i].rotationDegrees, report.frames[i].rotationDegrees, 5e-4);
        EXPECT_NEAR(printed[i].meanCornerPixels, report.frames[i].meanCornerPixels, 5e-4);
    }
    EXPECT_EQ(text.find("analysis: forward pass 0 of 12 frames") != std::string::npos, GetParam()) << text;
    const cv::Mat sheet = cv::imread(options.sheetPath);
    ASSERT_FALSE(sheet.empty()) << options.sheetPath;
    EXPECT_GT(sheet.cols, 3 * 640) << "three frames side by side";

    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(options.fbxPath, 0);
    ASSERT_NE(scene, nullptr) << importer.GetErrorString();
    ASSERT_EQ(scene->mNumAnimations, 1u);
    const aiAnimation& animation = *scene->mAnimations[0];
    ASSERT_EQ(animation.mNumChannels, 1u);
    const aiNodeAnim& channel = *animation.mChannels[0];
    ASSERT_EQ(channel.mNumPositionKeys, report.trackedFrames.size());
    ASSERT_EQ(channel.mNumRotationKeys, report.trackedFrames.size());
    ASSERT_EQ(channel.mNumScalingKeys, report.trackedFrames.size());
    for (unsigned i = 0; i < channel.mNumPositionKeys; ++i) {
        EXPECT_NEAR(channel.mPositionKeys[i].mTime / animation.mTicksPerSecond, report.trackedFrames[i] / 24.0, 1e-9);
        const aiMatrix4x4 key = keyMatrix(channel, i);
        const auto& model = report.trackedModels[i]; // column by column
        for (unsigned row = 0; row < 4; ++row)
            for (unsigned column = 0; column < 4; ++column)
                EXPECT_NEAR(key[row][column], model[column * 4 + row], 1e-4f * (column == 3 ? 200.0f : 1.0f))
                    << "key " << i << " (" << row << ", " << column << ")";
    }
    // Each output was written whole and renamed: no partial file is left.
    for (std::string const& output : {options.fbxPath, options.sheetPath, options.analysisPath()})
        EXPECT_FALSE(std::filesystem::exists(output + ".partial")) << output;
    EXPECT_EQ(std::filesystem::exists(options.analysisPath()), GetParam());

    std::error_code ignored;
    std::filesystem::remove(options.fbxPath, ignored);
    std::filesystem::remove(options.analysisPath(), ignored);
    std::filesystem::remove(options.sheetPath, ignored);
    std::filesystem::remove(outputFolder(), ignored); // only once empty
}

INSTANTIATE_TEST_SUITE_P(FromFramesAndFromAnalysis, BoxTracking, ::testing::Bool());

// What the program is given is read as given; a flag it does not know is named as unknown, a flag
// without its value as such, a size it cannot track is refused with the smallest it can and a number
// beyond the largest it can hold as too large.
TEST(BoxTrackingCommandLine, OptionsAreReadAndBadOnesRefusedWithWhatToChange)
{
    const auto options = box_tracking::parseCommandLine({"--width", "640", "--height", "480", "--frames", "30",
                                                         "--analysis", "--still-background", "--output", "x.fbx",
                                                         "--sheet", "x.png"});
    ASSERT_TRUE(options);
    EXPECT_EQ(options->width, 640);
    EXPECT_EQ(options->height, 480);
    EXPECT_EQ(options->frames, 30);
    EXPECT_TRUE(options->analysis);
    EXPECT_TRUE(options->stillBackground);
    EXPECT_FALSE(box_tracking::parseCommandLine({})->stillBackground);
    EXPECT_EQ(options->fbxPath, "x.fbx");
    EXPECT_EQ(options->sheetPath, "x.png");
    EXPECT_EQ(options->analysisPath(), "x.analysis");
    EXPECT_FALSE(box_tracking::parseCommandLine({"--help"}));
    EXPECT_EQ(box_tracking::parseCommandLine({"--frames", "0012"})->frames, 12);

    const std::vector<std::pair<std::vector<std::string>, std::string>> refused{
        {{"--speed", "3"}, "unknown option: --speed"},
        {{"--speed"}, "unknown option: --speed"},
        {{"--height"}, "--height needs a value"},
        {{"--frames", "1"}, "--frames needs a whole number of at least 2"},
        {{"--width", "12x"}, "--width needs a whole number of at least 640"},
        {{"--width", "320"}, "--width needs a whole number of at least 640"},
        {{"--height", "240"}, "--height needs a whole number of at least 360"},
        {{"--frames", "-99999999999"}, "--frames needs a whole number of at least 2"},
        {{"--frames", "2147483648"}, "--frames takes a whole number of at most 2147483647: \"2147483648\" is too large"},
        {{"--width", "99999999999999999999"}, "--width takes a whole number of at most 2147483647"},
        // Digits alone, for every numeric option: no sign, no blank before or after.
        {{"--frames", " 12"}, "--frames needs a whole number of at least 2, not \" 12\""},
        {{"--frames", "+12"}, "--frames needs a whole number of at least 2, not \"+12\""},
        {{"--frames", "12 "}, "--frames needs a whole number of at least 2, not \"12 \""},
        {{"--width", "\t800"}, "--width needs a whole number of at least 640"},
        {{"--height", "+400"}, "--height needs a whole number of at least 360"},
        {{"--frames", "+2147483648"}, "--frames needs a whole number of at least 2"},
        {{"--frames", ""}, "--frames needs a whole number of at least 2"},
    };
    for (auto const& [arguments, message] : refused) {
        try {
            box_tracking::parseCommandLine(arguments);
            ADD_FAILURE() << arguments.front() << " was accepted";
        } catch (std::invalid_argument const& e) {
            EXPECT_EQ(std::string(e.what()).rfind(message, 0), 0u) << e.what();
        }
    }
}

// The box is sized by the side that leaves it less room: a wide, short clip and a tall, narrow one keep
// it in view, as does a long clip.
TEST(BoxTrackingClip, TheBoxStaysInViewWhateverTheFramesShape)
{
    for (auto [width, height, frames] : {std::tuple{1920, 1080, 120}, {640, 360, 120}, {3840, 360, 120},
                                         {640, 1920, 120}, {1920, 1080, 1000}}) {
        box_tracking::Options options;
        options.width = width;
        options.height = height;
        options.frames = frames;
        EXPECT_EQ(box_tracking::firstFrameOutOfView(options), std::nullopt) << width << " x " << height << ", " << frames;
    }
}

// The refusal of a clip that does not fit in `memory`, or none.
std::optional<std::string> clipRefusal(box_tracking::Options const& options, double memory)
{
    try {
        box_tracking::checkClipFits(options, memory);
        return std::nullopt;
    } catch (std::invalid_argument const& e) {
        return e.what();
    }
}

// Gibibytes, from a refusal's "about 1.5 TiB" and the like.
double gibibytes(std::string const& number, std::string const& unit)
{
    const std::vector<std::string> units{"MiB", "GiB", "TiB", "PiB"};
    const auto found = std::find(units.begin(), units.end(), unit);
    return std::stod(number) * std::pow(1024.0, double(found - units.begin()) - 1.0);
}

// A clip the memory cannot hold is refused before any work, naming the option, the largest value that
// fits (which does fit, and one more does not) and the memory the run would need: at least the
// background image and two frames of float RGB, 12 bytes a pixel each.
TEST(BoxTrackingLimits, AClipTheMemoryCannotHoldIsRefusedWithTheLimitAndTheMemoryItNeeds)
{
    constexpr double MEMORY = 4.0 * (1 << 30);
    box_tracking::Options options;
    EXPECT_EQ(clipRefusal(options, MEMORY), std::nullopt) << "the default clip";
    options.analysis = true;
    EXPECT_EQ(clipRefusal(options, MEMORY), std::nullopt) << "the default clip with its analysis";

    for (bool still : {false, true}) {
        box_tracking::Options longClip;
        longClip.frames = still ? 1000000 : 10000;
        longClip.stillBackground = still;
        const std::optional<std::string> refusal = clipRefusal(longClip, MEMORY);
        ASSERT_TRUE(refusal) << longClip.frames;
        const std::regex expected("--frames " + std::to_string(longClip.frames) + ": " + std::to_string(longClip.frames) +
                                  " frames of 1920 x 1080 pixels" + (still ? "" : " before a moving background") +
                                  R"( would need (about|more than) ([0-9.]+) (MiB|GiB|TiB|PiB) of memory, and this machine has 4.0 GiB: )"
                                  R"(at most (\d+) frames fit)" +
                                  (still ? "" : R"( \(more with --still-background\))"));
        std::smatch parts;
        ASSERT_TRUE(std::regex_match(*refusal, parts, expected)) << *refusal;
        const cv::Size2d background = still ? cv::Size2d(1920, 1080)
                                            : clip::movingBackgroundSize(1920, 1080, longClip.frames, box_tracking::backgroundMotion());
        // Frames that do not fit even without the background are said to need more than they do.
        EXPECT_EQ(parts[1], still ? "more than" : "about");
        EXPECT_GE(gibibytes(parts[2], parts[3]) * (1 << 30), 12.0 * (background.area() + 2.0 * 1920 * 1080)) << *refusal;
        box_tracking::Options limit = longClip;
        limit.frames = std::stoi(parts[4]);
        EXPECT_EQ(clipRefusal(limit, MEMORY), std::nullopt) << *refusal;
        ++limit.frames;
        EXPECT_NE(clipRefusal(limit, MEMORY), std::nullopt) << *refusal;
    }

    box_tracking::Options wide;
    wide.width = 20000;
    wide.height = 20000;
    wide.frames = 2;
    wide.stillBackground = true;
    const std::optional<std::string> refusal = clipRefusal(wide, MEMORY);
    ASSERT_TRUE(refusal);
    const std::regex expected(R"(--width 20000 --height 20000: even two frames of 20000 x 20000 pixels would need about )"
                              R"(([0-9.]+) (GiB|TiB) of memory, and this machine has 4.0 GiB: frames of at most (\d+) )"
                              R"(pixels fit, fewer in a longer clip)");
    std::smatch parts;
    ASSERT_TRUE(std::regex_match(*refusal, parts, expected)) << *refusal;
    EXPECT_GE(gibibytes(parts[1], parts[2]) * (1 << 30), 12.0 * 3.0 * 20000 * 20000) << *refusal;
    const long long pixels = std::stoll(parts[3]);
    wide.height = 1000;
    wide.width = int(pixels / wide.height);
    EXPECT_EQ(clipRefusal(wide, MEMORY), std::nullopt) << *refusal;
    wide.width += 2;
    EXPECT_NE(clipRefusal(wide, MEMORY), std::nullopt) << *refusal;
}

// Every output file is tried before any work: one that cannot be written is named with the system's
// reason, nothing is rendered or tracked, and the files that could be written are not left behind.
TEST(BoxTrackingOutputs, AFileThatCannotBeWrittenIsNamedBeforeAnyWork)
{
    const std::filesystem::path folder = outputFolder();
    const std::string missing = (folder / "no-such-folder" / "out").string();
    const std::filesystem::path folderNamedAsASheet = folder / "d.png";
    std::filesystem::create_directory(folderNamedAsASheet);
    struct Case {
        std::string fbx, sheet;
        bool analysis;
        std::string named, reason;
    };
    const std::vector<Case> cases{
        {missing + ".fbx", (folder / "a.png").string(), false, missing + ".fbx", std::strerror(ENOENT)},
        {(folder / "b.fbx").string(), folderNamedAsASheet.string(), false, folderNamedAsASheet.string(),
         std::strerror(EISDIR)},
        {missing + ".fbx", (folder / "c.png").string(), true, missing + ".fbx", std::strerror(ENOENT)},
    };
    for (Case const& c : cases) {
        box_tracking::Options options; // short, so that a missed check costs seconds, not minutes
        options.width = box_tracking::MIN_WIDTH;
        options.height = box_tracking::MIN_HEIGHT;
        options.frames = 2;
        options.fbxPath = c.fbx;
        options.sheetPath = c.sheet;
        options.analysis = c.analysis;
        std::ostringstream log;
        try {
            box_tracking::trackBox(options, log);
            ADD_FAILURE() << c.named << " was not refused";
        } catch (std::runtime_error const& e) {
            EXPECT_STREQ(e.what(), ("cannot write " + c.named + ": " + c.reason).c_str());
        }
        EXPECT_EQ(log.str(), "");
        EXPECT_FALSE(std::filesystem::exists(c.sheet) && std::filesystem::is_regular_file(c.sheet)) << c.sheet;
        EXPECT_FALSE(std::filesystem::exists(c.fbx)) << c.fbx;
    }
    std::error_code ignored;
    std::filesystem::remove(folderNamedAsASheet, ignored);
    std::filesystem::remove(folder, ignored);
}

// An output whose name the writers cannot write is refused with the usage before any work: the track
// is FBX, and the sheet takes the extensions the image writer knows, which the refusal lists.
TEST(BoxTrackingOutputs, NamesTheWritersCannotWriteAreRefusedBeforeAnyWork)
{
    struct Case {
        std::string fbx, sheet, start;
    };
    const std::string fbxOnly = "--output needs a file name ending in .fbx (the track is written as FBX), not ";
    const std::string knownOnly = "--sheet needs a file name ending in an extension the image writer knows (";
    const std::vector<Case> cases{
        {"track.obj", "sheet.png", fbxOnly},
        {"track", "sheet.png", fbxOnly},
        {"track.fbx.png", "sheet.png", fbxOnly},
        {"track.fbx", "sheet.xyz", knownOnly},
        {"track.fbx", "sheet", knownOnly},
        {"track.fbx", "sheet.pgm", knownOnly},
    };
    for (Case const& c : cases) {
        box_tracking::Options options; // short, so that a missed check costs seconds, not minutes
        options.width = box_tracking::MIN_WIDTH;
        options.height = box_tracking::MIN_HEIGHT;
        options.frames = 2;
        options.fbxPath = (outputFolder() / c.fbx).string();
        options.sheetPath = (outputFolder() / c.sheet).string();
        std::ostringstream log;
        try {
            box_tracking::trackBox(options, log);
            ADD_FAILURE() << c.fbx << ", " << c.sheet << " were accepted";
        } catch (std::invalid_argument const& e) {
            const std::string message = e.what();
            EXPECT_EQ(message.find(c.start), 0u) << message;
            const std::string& refused = c.start == fbxOnly ? options.fbxPath : options.sheetPath;
            EXPECT_TRUE(message.ends_with("not \"" + refused + "\"")) << message;
        }
        EXPECT_EQ(log.str(), "");
        EXPECT_FALSE(std::filesystem::exists(options.fbxPath));
        EXPECT_FALSE(std::filesystem::exists(options.sheetPath));
    }

    // The extensions named are those the writer encodes a colour picture under, and no others.
    std::string listed;
    try {
        box_tracking::checkSheetName("sheet.xyz");
    } catch (std::invalid_argument const& e) {
        const std::string message = e.what();
        listed = message.substr(message.find('(') + 1, message.find(')') - message.find('(') - 1);
    }
    const cv::Mat picture(64, 64, CV_8UC3, cv::Scalar(10, 200, 30));
    std::vector<std::string> named;
    for (std::size_t start = 0; start < listed.size();) {
        const std::size_t end = std::min(listed.find(", ", start), listed.size());
        named.push_back(listed.substr(start, end - start));
        start = end + 2;
    }
    for (char const* extension : {".png", ".jpg", ".bmp", ".tiff"})
        EXPECT_NE(std::find(named.begin(), named.end(), extension), named.end()) << listed;
    for (std::string const& extension : named) {
        std::vector<uchar> bytes;
        EXPECT_TRUE(cv::imencode(extension, picture, bytes)) << extension;
        EXPECT_NO_THROW(box_tracking::checkSheetName("sheet" + extension)) << extension;
    }
    // A grey-only writer is not offered for a colour sheet.
    EXPECT_EQ(std::find(named.begin(), named.end(), ".pgm"), named.end()) << listed;
    EXPECT_NO_THROW(box_tracking::checkSheetName("SHEET.PNG"));
    std::error_code ignored;
    std::filesystem::remove(outputFolder(), ignored);
}

// The analysis reports a fraction before each frame of its two passes: a line at the first report and
// at every twentieth of the work after, each with its pass, frame count and elapsed time.
TEST(BoxTrackingAnalysisProgress, ALineEveryTwentiethOfBothPassesWithTheElapsedTime)
{
    std::ostringstream log;
    double now = 100.0;
    box_tracking::AnalysisProgress progress(40, log, [&now] { return now; });
    for (int step = 0; step < 80; ++step) {
        now = 100.0 + 0.5 * step;
        progress.report(double(step) / 80.0);
    }
    std::istringstream lines(log.str());
    std::vector<std::string> printed;
    for (std::string line; std::getline(lines, line);)
        printed.push_back(line);
    ASSERT_EQ(printed.size(), 20u) << log.str();
    EXPECT_EQ(printed[0], "analysis: forward pass 0 of 40 frames (0 % of both passes), 0.0 s elapsed");
    EXPECT_EQ(printed[1], "analysis: forward pass 4 of 40 frames (5 % of both passes), 2.0 s elapsed");
    EXPECT_EQ(printed[10], "analysis: backward pass 0 of 40 frames (50 % of both passes), 20.0 s elapsed");
    EXPECT_EQ(printed[19], "analysis: backward pass 36 of 40 frames (95 % of both passes), 38.0 s elapsed");
}

// What a person reads off the sheet: each frame's panel the right way up (the frame's row 0 is its
// bottom), the true box's edges in orange and the tracked box's in cyan where they differ, scaled with
// the frame.
TEST(BoxTrackingContactSheet, TheTrueAndTheTrackedBoxAreDrawnInTheirColoursOnEachFrame)
{
    std::vector<glm::vec2> trueCorners, trackedCorners;
    for (int i = 0; i < 8; ++i) {
        // A flat box seen from the front, low in the frame: corners differing in z coincide.
        trueCorners.push_back({(i & 1) ? 1000.0f : 400.0f, (i & 2) ? 600.0f : 200.0f});
        trackedCorners.push_back(trueCorners.back() + glm::vec2(300.0f, 0.0f));
    }
    box_tracking::SheetPanel panel;
    panel.image = cv::Mat_<cv::Vec3f>(1080, 1920, cv::Vec3f(0.5f, 0.5f, 0.5f));
    panel.trueCorners = trueCorners;
    panel.trackedCorners = trackedCorners;
    std::vector<box_tracking::SheetPanel> panels(2, panel);
    panels[1].frame = 7;
    // Bright frame rows near the frame's bottom show near the bottom of the panel.
    panels[1].image.rowRange(9, 12).setTo(cv::Vec3f(1.0f, 1.0f, 1.0f));
    const cv::Mat sheet = box_tracking::drawContactSheet(panels);
    // Two panels of 640 x 360 (a third of the frame), each under a label, below the legend.
    ASSERT_EQ(sheet.cols, 8 + 2 * (640 + 8));
    ASSERT_EQ(sheet.rows, 40 + 28 + 360 + 8);
    // A frame point (column, row from the bottom) on the sheet, where rows run from the top.
    const auto colourAt = [&](int panelIndex, glm::vec2 framePoint) {
        const glm::vec2 p = (glm::vec2(framePoint.x, 1079.0f - framePoint.y) + 0.5f) / 3.0f - 0.5f;
        const cv::Vec3b bgr = sheet.at<cv::Vec3b>(68 + int(std::lround(p.y)), 8 + panelIndex * 648 + int(std::lround(p.x)));
        return cv::Scalar(bgr[0], bgr[1], bgr[2]);
    };
    for (int i : {0, 1}) {
        EXPECT_EQ(colourAt(i, {400.0f, 400.0f}), box_tracking::TRUE_BOX_COLOUR) << "left edge of the true box";
        EXPECT_EQ(colourAt(i, {550.0f, 200.0f}), box_tracking::TRUE_BOX_COLOUR) << "bottom edge of the true box";
        EXPECT_EQ(colourAt(i, {550.0f, 600.0f}), box_tracking::TRUE_BOX_COLOUR) << "top edge of the true box";
        EXPECT_EQ(colourAt(i, {1300.0f, 400.0f}), box_tracking::TRACKED_BOX_COLOUR) << "right edge of the tracked box";
        const cv::Scalar inside = colourAt(i, {850.0f, 400.0f});
        EXPECT_NE(inside, box_tracking::TRUE_BOX_COLOUR) << "inside both boxes the frame shows";
        EXPECT_NE(inside, box_tracking::TRACKED_BOX_COLOUR) << "inside both boxes the frame shows";
    }
    const int brightRow = 68 + 356; // frame rows 9 to 11 are display rows 1068 to 1070, panel row 356
    EXPECT_GT(sheet.at<cv::Vec3b>(brightRow, 8 + 648 + 100)[0], sheet.at<cv::Vec3b>(68 + 3, 8 + 648 + 100)[0] + 20);
}

} // namespace
