// Refinement through the effect with the real core on the turning-box clip: keyframes at the true
// poses, results written off the truth in between, then refined inside one command behind the host's
// progress dialog; how it ends on Cancel, on a failing dialog or analysis file, and beside a running
// track.
#include "BoxClipFixture.h"
#include "support/StreamWrites.h"

#include "solidwatch/components/analysis/AnalysisManager.h"
#include "solidwatch/components/tracking/TrackingManager.h"

#include "appkit/AppKit.h"
#include "components/ResultsManager.h"
#include "components/exports/ExportTrack.h"
#include "framework/EffectScheduler.h"
#include "framework/IdleManager.h"
#include "params/EffectParameters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace solidwatchtest;
using framework::effect::PFEffect;
using solidwatch::components::tracking::TrackingManager;

// Frames keyed with pins at the true poses; every other frame gets an offset result.
constexpr A_long keyframes[] = {0, 10, 19};

// Every test starts from keyframes at 0, 10 and 19 and off-truth results on all other frames,
// which gives refinement intervals on both sides of keyframe 10.
class Refinement : public BoxClipFixture {
protected:
    void SetUp() override
    {
        BoxClipFixture::SetUp();
        for (const A_long frame : keyframes) {
            keyWithPins(frame);
        }
        writeResultsOffTheTruth();
    }

    // Counts matches among the three keyframes, so any positive count means frame is one.
    static bool isKeyframe(int frame) { return std::count(std::begin(keyframes), std::end(keyframes), frame) > 0; }
    static std::vector<int> betweenKeyframes()
    {
        std::vector<int> frames;
        // Frames 0 to frameCount − 1 that aren't keyframes.
        for (int frame = 0; frame < frameCount; ++frame) {
            if (!isKeyframe(frame)) {
                frames.push_back(frame);
            }
        }
        return frames;
    }

    // Every frame between the keyframes gets a result 2 px to the side of the truth and turned 2°
    // about a slanted axis through the box's centre.
    void writeResultsOffTheTruth()
    {
        // The results are written inside a command of the effect, through its tracker, which
        // supplies the view matrices.
        inCommand(*fx, [&](PFEffect& effect) {
            ::components::ResultsManager::ModelMats models;
            provider().useTracker(effect, [&](corvane::wn::Tracker& tracker) {
                for (const int frame : betweenKeyframes()) {
                    const glm::mat4 truth = boxClip().model(frame);
                    // The box's distance in front of the camera, taken as the negated z
                    // translation of its pose.
                    const float depth = -truth[3][2];
                    const float focal = 1.2f * 640.0f;
                    // A sideways shift of 2 · depth / focal projects to focal · shift / depth = 2
                    // px at the box's depth. The rotation multiplies on the right, so it turns the
                    // box about its own axes.
                    const glm::mat4 off =
                        glm::translate(glm::mat4(1.0f), glm::vec3(2.0f * depth / focal, 0.0f, 0.0f)) * truth *
                        glm::rotate(glm::mat4(1.0f), glm::radians(2.0f), glm::normalize(glm::vec3(1.0f, 1.0f, 0.0f)));
                    const glm::mat4 view = toGlm(tracker.viewMat(utils::Frame{frame}));
                    // inverse(view) · cubeWorld · off · inverse(cubeWorld): the offset pose taken
                    // out of that frame's view and conjugated by the cube's world matrix, in the
                    // form the results manager stores.
                    models.insertOrAssign(utils::Frame{frame},
                                          toMat4F(glm::inverse(view) * cubeWorld() * off * glm::inverse(cubeWorld())));
                }
                return 0;
            });
            ::components::ResultsManager::get().setModelMats(effect, models);
        });
    }

    // Runs the refinement in one command at `frame`; the message of the failure it passes on to the
    // command ("" for none).
    std::string refine(A_long frame, bool all, bool checked = true)
    {
        std::string message;
        // The handler runs in the event command below. message keeps what it threw, and the
        // rethrow lets the command itself still see the failure.
        plugin->onEvent = [&](PFEffect& effect) {
            try {
                if (checked) {
                    TrackingManager::get().refine(effect, all);
                } else {
                    TrackingManager::get().refineUnchecked(effect, all);
                }
            } catch (const std::exception& failure) {
                message = failure.what();
                throw;
            }
        };
        PF_EventExtra extra = host.makeEventExtra({});
        // An event command at frame's layer time; with all false, the refinement works on the
        // interval around that frame.
        host.run(PF_Cmd_EVENT, fx, nullptr, nullptr, &extra, layerTime(frame));
        // Cleared so that later events in the test don't refine again.
        plugin->onEvent = nullptr;
        return message;
    }

    // The results of every frame, as the six result streams hold them.
    std::map<A_long, std::vector<double>> results()
    {
        std::map<A_long, std::vector<double>> out;
        for (const params::ParamId& id : params::ResultsParameters::get().ids()) {
            // Streams with "Default" in their id are skipped. The others give one value per frame,
            // in the order ids lists them.
            if (id.toString().find("Default") != std::string::npos) {
                continue;
            }
            for (const auto& [frame, value] : keys(*fx, id)) {
                out[frame].push_back(value);
            }
        }
        return out;
    }

    // How often "State" and the track export's hidden streams were written since `mark`.
    struct Writes {
        int state = 0;
        int exports = 0;
    };
    // Counts writes by parameter index in the host's stream-write log after mark. A write counts
    // as an export write when its index is any of the streams the track export removes.
    Writes writesSince(std::size_t mark)
    {
        Writes counted;
        std::vector<A_long> exportIndices;
        for (const params::ParamId& id : ::components::exports::ExportTrack::streamsToRemove()) {
            exportIndices.push_back(indexOf(id));
        }
        for (const A_long index : streamWritesSince(host.log(), mark)) {
            counted.state += index == stateIndex();
            // Adds 1 only when the index is one of the export streams.
            counted.exports += std::count(exportIndices.begin(), exportIndices.end(), index) > 0;
        }
        return counted;
    }

};

TEST_F(Refinement, RefiningAllIntervalsBringsTheResultsToTheTruthAndWritesBackOnce)
{
    std::vector<clip::PointsError> before = cornerErrors(betweenKeyframes());
    // The 2 px offset shows as a mean corner error above 1.5 px before refining.
    ASSERT_GT(before.front().mean, 1.5f) << "the results start off the truth";
    // Log position before refining, so only the refinement's writes are counted.
    const std::size_t mark = host.log().calls().size();

    EXPECT_EQ(refine(5, true), "");

    const std::vector<hostsim::Call> opened = host.log().calls("PF_CreateNewAppProgressDialog");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(host.log().count("PF_DisposeAppProgressDialog"), 1);
    ASSERT_FALSE(host.progressUpdates.empty());
    // The dialog shows 0 of 100 before the core reports.
    EXPECT_EQ(host.progressUpdates.front(), (std::pair<A_long, A_long>{0, 100})) << "before the core's first report";
    for (const auto& [count, total] : host.progressUpdates) {
        EXPECT_LE(count, total);
    }
    const Writes writes = writesSince(mark);
    // The refined results are written back with a single write of State.
    EXPECT_EQ(writes.state, 1);
    EXPECT_GT(writes.exports, 0) << "the exports were synchronised";

    float sum = 0;
    float largest = 0;
    const std::vector<clip::PointsError> after = cornerErrors(betweenKeyframes());
    for (const clip::PointsError& error : after) {
        sum += error.mean;
        largest = std::max(largest, error.largest);
    }
    // Afterwards the mean error over the frames between keyframes is at most 0.5 px, and no corner
    // is more than 2 px off.
    EXPECT_LE(sum / static_cast<float>(after.size()), 0.5f);
    EXPECT_LE(largest, 2.0f);
    // Refining adds no keyframes.
    EXPECT_EQ(userKeyframes().size(), 3u);
}

TEST_F(Refinement, RefiningAroundAFrameChangesOnlyItsInterval)
{
    const std::map<A_long, std::vector<double>> before = results();
    // Refining around frame 5 works only on the interval from keyframe 0 to keyframe 10.
    EXPECT_EQ(refine(5, false), "");
    EXPECT_EQ(host.log().calls("PF_CreateNewAppProgressDialog").size(), 1u);
    const std::map<A_long, std::vector<double>> after = results();
    for (const auto& [frame, values] : before) {
        // Every frame after keyframe 10 must keep each stream value within 1e-4.
        if (frame > 10) {
            ASSERT_EQ(after.count(frame), 1u) << frame;
            for (std::size_t i = 0; i < values.size(); ++i) {
                EXPECT_NEAR(after.at(frame).at(i), values[i], 1e-4) << "frame " << frame << " value " << i;
            }
        }
    }
    EXPECT_LE(cornerErrors({5}).front().mean, 0.5f);
}

// How a refinement around frame 5 ends. A turn added to the result at 15 (outside the refined interval)
// shows whether the rotations were made continuous afterwards.
TEST_F(Refinement, EndingsDecideWhatIsWrittenBack)
{
    // A disk-cache folder under HOME, holding a file that isn't an analysis file.
    const std::filesystem::path folder = std::filesystem::path(std::getenv("HOME")) / "disk-cache" / "Refinement";
    std::filesystem::create_directories(folder);
    const std::filesystem::path damaged = folder / "damaged.precalc";
    std::ofstream(damaged, std::ios::binary) << "this is no analysis file";
    const params::ParamId& rotationX = params::ResultsParameters::get().rotationX;
    // A full extra turn at 15 leaves the pose the same. Only the continuity pass at the end of a
    // completed refinement takes it back off.
    const double turned = keys(*fx, rotationX).at(15) + 360.0;

    enum class Injected { None, CancelFirst, CancelThird, FailSecond, DamagedAnalysis };
    const struct {
        const char* name;
        Injected injected;
        bool checked;
        bool written; // "State" written back
        bool continued; // rotations and exports follow
        int updates; // dialog updates asked of the host; -1: any
    } cases[] = {
        {"success", Injected::None, true, true, true, -1},
        {"cancel at once", Injected::CancelFirst, true, true, false, 1},
        {"cancel at the third update", Injected::CancelThird, true, true, false, 3},
        {"update fails", Injected::FailSecond, true, false, false, 2},
        {"damaged analysis file", Injected::DamagedAnalysis, true, false, false, -1},
        {"damaged analysis file, unchecked", Injected::DamagedAnalysis, false, false, false, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case puts the turn back, since a successful case removes it.
        key(*fx, rotationX, 15, turned);
        // The disk cache is on only in the damaged-file cases, which store that file as the clip's
        // analysis.
        host.preferences().setDiskCache(c.injected == Injected::DamagedAnalysis, folder.string());
        if (c.injected == Injected::DamagedAnalysis) {
            storeAnalysis(damaged);
        }
        // Cleared so that the log counts only this case's calls and writes.
        host.log().clear();
        host.cancelProgress = c.injected == Injected::CancelFirst;
        if (c.injected == Injected::CancelThird) {
            // The third dialog update reports Cancel.
            host.log().failOn("PF_AppProgressDialogUpdate", PF_Interrupt_CANCEL, 3);
        } else if (c.injected == Injected::FailSecond) {
            // The second dialog update fails with out of memory.
            host.log().failOn("PF_AppProgressDialogUpdate", PF_Err_OUT_OF_MEMORY, 2);
        }
        const std::string message = refine(5, false, c.checked);
        // Reset so the next case starts without injected failures.
        host.cancelProgress = false;
        host.log().clearInjections();

        const bool failed = c.injected == Injected::FailSecond || c.injected == Injected::DamagedAnalysis;
        EXPECT_EQ(message.empty(), !failed) << message;
        if (c.injected == Injected::DamagedAnalysis) {
            // The failure message starts with the analysis-file error's prefix.
            EXPECT_EQ(message.rfind("Open Analysis File Error: ", 0), 0u) << message;
            // A checked refinement drops the stored analysis; an unchecked one keeps it.
            EXPECT_EQ(analysisStored(), !c.checked) << "a checked refinement forgets the unusable file";
        }
        // In every case, failing or not, each dialog that was created is disposed.
        EXPECT_EQ(host.log().count("PF_DisposeAppProgressDialog"), host.log().count("PF_CreateNewAppProgressDialog"));
        if (c.updates >= 0) {
            EXPECT_EQ(host.log().count("PF_AppProgressDialogUpdate"), c.updates);
        }
        const Writes writes = writesSince(0);
        // A cancel still writes the results back once; a failed update or a damaged file writes
        // nothing.
        EXPECT_EQ(writes.state, c.written ? 1 : 0);
        EXPECT_EQ(writes.exports > 0, c.continued);
        // The turn at 15 comes off only when the refinement went on to the continuity pass.
        EXPECT_NEAR(keys(*fx, rotationX).at(15), c.continued ? turned - 360.0 : turned, 1e-3);
    }
    std::filesystem::remove_all(folder);
}

TEST_F(Refinement, RefusedBesideARunningTrack)
{
    // A fresh app state, with idle calls running so that the track is scheduled as a job.
    appkit::reset();
    utils::LifetimeDefinition idleCalls;
    framework::idleManager().start(idleCalls.lifetime());
    // Starts tracking forward from frame 10; the tick below gets the job going.
    inCommand(
        *fx, [](PFEffect& effect) { TrackingManager::get().trackInDirection(effect, corvane::wn::Direction::FORWARD); },
        10);
    host.tick();
    host.log().clear();

    // The refinement is refused before it opens a dialog or writes State.
    EXPECT_EQ(refine(5, true), "Can't schedule more than one computation.");

    EXPECT_EQ(host.log().count("PF_CreateNewAppProgressDialog"), 0);
    EXPECT_EQ(writesSince(0).state, 0);
    inCommand(*fx, [](PFEffect& effect) {
        const auto progress = solidwatch::components::tracking::properties(effect).progressData();
        ASSERT_NE(progress, nullptr);
        EXPECT_EQ(progress->tracker->keyframes().size(), 3u) << "the running job's tracker still answers";
        TrackingManager::get().stopTracking(effect);
    });
    // Ticks, at most 200 times, until the stopped job has left the job storage.
    for (int ticks = 0; !framework::jobsStorage().empty() && ticks < 200; ++ticks) {
        host.tick();
    }
    EXPECT_TRUE(framework::jobsStorage().empty());
    // The idle calls end with their lifetime, and the app state is reset for the tests that
    // follow.
    idleCalls.terminate();
    appkit::reset();
}

} // namespace
