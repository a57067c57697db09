// The tracked geometry written to OBJ or FBX files through the core's writers, with the dialogs
// answered by the script engine and checked in its log.
#include "ComponentsHost.h"
#include "TestProviders.h"

#include "components/ResultsManager.h"
#include "components/exports/ExportGeometry.h"

#include "corvane/wn.h"
#include "corvane/wn/GeoCreation.h"
#include "corvane/wn/PoseMath.h"
#include "framework/utils/ScriptDialogs.h"
#include "params/EffectParameters.h"
#include "utils/Exceptions.h"

#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using components::exports::ExportGeometry;
using components_test::ComponentsHost;
using ids = params::ExportParameters::Geometry;

// These are the final statements of the scripts for the save dialog, the question window and the
// warning window. The script engine replies with whatever is registered for each, and dialogs()
// classifies runs by them.
const std::string fileStatement = "wnOpenGeoDialog();";
const std::string askStatement = "askWindow(uiStrings);";
const std::string warningStatement = "createWarningDialogWindow(uiStrings).show();";

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The lines of an OBJ text that start with `prefix`.
std::size_t countLines(const std::string& text, const std::string& prefix)
{
    std::size_t count = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // A match is counted only at position 0, so a line is counted only when it starts with the
        // prefix; with "v " this counts vertex lines and skips "vn" or "vt".
        count += line.rfind(prefix, 0) == 0 ? 1 : 0;
    }
    return count;
}

class GeometryExport : public ComponentsHost {
protected:
    GeometryExport()
    {
        // Provider and layout are set before any effect is applied, so the geometry group is laid
        // out against this test provider.
        plugin->provider = provider;
        plugin->layout = [this](framework::EcwContainer& root) {
            framework::topic(root, ids::get().root, ExportGeometry::get().layout(provider));
        };
        // The folder name carries the process id, and it is removed first so files from an earlier
        // run cannot show up in the listings.
        folder = fs::path(::testing::TempDir()) / ("geometry-export-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        // Warnings only need to close, so their script gets an empty answer.
        host.scripts().answer(warningStatement, "");
    }
    ~GeometryExport() override { fs::remove_all(folder); }

    // Posed, when `tracked`, at poses that differ at every frame in every part, so that each key shows its own.
    hostsim::EffectInstance& effect(bool tracked = false) { return trackedEffect(tracked); }

    // The save dialog answers `chosen` (empty: cancelled); each question takes the next answer.
    void answer(const std::string& chosen, std::vector<std::string> questions = {})
    {
        host.scripts().answer(fileStatement, chosen);
        // The lambda owns a copy of the questions and a counter. Each question window takes the
        // next answer, and once they run out it gets "2 false", which the cases treat as
        // declining.
        host.scripts().answer(askStatement, [questions, next = std::size_t{0}](const std::string&, auto&) mutable {
            return hostsim::ScriptEngine::Answer{next < questions.size() ? questions[next++] : "2 false", ""};
        });
    }

    void click(hostsim::EffectInstance& fx)
    {
        // The click is a change of the button parameter. Both the error code and the return
        // message must stay clean, so problems have to appear as dialogs.
        ASSERT_EQ(changeParam(fx, ids::get().exportGeometry, 0), PF_Err_NONE) << host.lastReturnMessage();
        ASSERT_EQ(host.lastReturnMessage(), "");
    }

    // Every script run since `from`, reduced to its kind and its texts: "file", "ask <title> | <question>
    // | <ok> | <cancel>" or "warning <title> | <text> | <button>", the texts as script literals show them.
    std::vector<std::string> dialogs(std::size_t from = 0)
    {
        std::vector<std::string> out;
        // A field is read from a line indented by four spaces, as "name: value". The value starts
        // name.size() + 6 characters after the indent's start, which covers the four spaces plus
        // ": ". For example, with "    ok: \"Replace\"," the value starts 8 past the first space
        // and keeps "\"Replace\"" once the trailing comma is dropped. A missing field gives "?".
        const auto field = [](const std::string& script, const std::string& name) {
            const std::size_t start = script.find("    " + name + ": ");
            if (start == std::string::npos) {
                return std::string("?");
            }
            const std::size_t value = start + name.size() + 6;
            const std::size_t end = script.find('\n', value);
            std::string text = script.substr(value, end - value);
            if (!text.empty() && text.back() == ',') {
                text.pop_back();
            }
            return text;
        };
        const auto& scripts = host.scripts().scripts();
        for (std::size_t i = from; i < scripts.size(); ++i) {
            const std::string& script = scripts[i];
            // Scripts are told apart by their last statement only. Any other script is kept
            // verbatim, so an unexpected dialog still shows up in the comparison.
            const std::string statement = hostsim::ScriptEngine::finalStatement(script);
            if (statement == fileStatement) {
                out.push_back("file");
            } else if (statement == askStatement) {
                out.push_back("ask " + field(script, "windowTitle") + " | " + field(script, "question") + " | " +
                              field(script, "ok") + " | " + field(script, "cancel"));
            } else if (statement == warningStatement) {
                out.push_back("warning " + field(script, "windowTitle") + " | " + field(script, "warningText") +
                              " | " + field(script, "closeButtonOkLabel"));
            } else {
                out.push_back(statement);
            }
        }
        return out;
    }

    // The plugin shares this provider, and tests change its geo member to alter what gets
    // exported.
    std::shared_ptr<components_test::TestProvider> provider = std::make_shared<components_test::TestProvider>();
    fs::path folder;
};

// The expected lines are in the format dialogs() produces, with the quotes and escapes of the
// script literals kept.
const std::string nothingToExport =
    R"(warning "SolidWatch" | "Nothing to export: Select a primitive or upload a model" | "Close")";
const std::string askObj =
    R"(ask "Can not save to specified file" | "Supported extensions are obj, fbx. Save file as obj anyway?" | "Save as obj file" | "Cancel")";
const std::string askFbx =
    R"(ask "Can not save to specified file" | "Supported extensions are obj, fbx. Save file as fbx anyway?" | "Save as fbx file" | "Cancel")";
const std::string trackWarning =
    R"(warning "Track will not be exported" | "Track will not be exported. Exporting track is only supported with \".fbx\" files." | "Ok")";
const std::string askReplace = R"(ask "File already exists" | "Do you want to replace it?" | "Replace" | "Cancel")";
const std::string exportFailed =
    R"(warning "SolidWatch" | "Export failed. Please check file name and permissions." | "Close")";

TEST_F(GeometryExport, TheGroupHoldsAHiddenTrackBoxAndTheButton)
{
    effect();
    EXPECT_EQ(type->params.at(indexOf(ids::get().root)).name, "Geometry");
    const hostsim::ParamDefinition& track = type->params.at(indexOf(ids::get().trackExport));
    EXPECT_EQ(track.def.param_type, PF_Param_CHECKBOX);
    EXPECT_EQ(track.name, "Export track");
    EXPECT_EQ(track.def.ui_flags, 0x208) << "invisible";
    EXPECT_EQ(track.def.u.bd.dephault, 0);
    EXPECT_NE(track.def.flags & PF_ParamFlag_CANNOT_TIME_VARY, 0);
    const hostsim::ParamDefinition& button = type->params.at(indexOf(ids::get().exportGeometry));
    // The button must sit right after the track checkbox.
    EXPECT_EQ(indexOf(ids::get().exportGeometry), indexOf(ids::get().trackExport) + 1);
    EXPECT_EQ(button.def.param_type, PF_Param_BUTTON);
    EXPECT_EQ(button.name, "3D-model");
    const std::string caption = button.def.u.button_d.u.namesptr;
    // The caption may have leading spaces; only its first 14 characters after them are compared.
    EXPECT_EQ(caption.substr(caption.find_first_not_of(' '), 14), "Export to file");
}

TEST_F(GeometryExport, TheChosenNameDecidesTheDialogsAndTheFile)
{
    // Extensions are matched as written. "scene.FBX" is not taken as fbx and gets ".obj" appended,
    // "model." ends up as "model..obj", and the dot in "a.b" is not read as an extension because
    // it belongs to a folder.
    const struct {
        const char* name;
        std::string chosen; // relative to the folder; empty: the save dialog is cancelled
        bool track;
        std::vector<std::string> answers;
        std::vector<std::string> shown; // after the save dialog
        std::string written; // empty: nothing
    } cases[] = {
        {"cancelled", "", false, {}, {}, ""},
        {"no extension, yes", "scene", false, {"1 false"}, {askObj}, "scene.obj"},
        {"no extension, no", "scene", false, {"2 false"}, {askObj}, ""},
        {"an extension has its case", "scene.FBX", false, {"1 false"}, {askObj}, "scene.FBX.obj"},
        {"a final dot", "model.", false, {"1 false"}, {askObj}, "model..obj"},
        {"a dot in a folder", "a.b/scene", false, {"1 false"}, {askObj}, "a.b/scene.obj"},
        {"obj as it is", "scene.obj", false, {}, {}, "scene.obj"},
        {"fbx proposed for the track", "scene", true, {"1 false"}, {askFbx}, "scene.fbx"},
        {"the track needs fbx", "scene.obj", true, {}, {trackWarning}, "scene.obj"},
        {"fbx with the track", "scene.fbx", true, {}, {}, "scene.fbx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty folder that holds only "a.b", so the listing shows only
        // what this case wrote.
        fs::remove_all(folder);
        fs::create_directories(folder / "a.b");
        auto& fx = effect();
        // The checkbox is set directly on its stream before the click reads it.
        stream(fx, ids::get().trackExport).value.one_d = c.track ? 1.0 : 0.0;
        answer(c.chosen.empty() ? "" : (folder / c.chosen).string(), c.answers);
        // The script count taken here limits dialogs() to the scripts this click runs.
        const std::size_t before = host.scripts().scripts().size();
        click(fx);
        std::vector<std::string> expected = {"file"};
        expected.insert(expected.end(), c.shown.begin(), c.shown.end());
        EXPECT_EQ(dialogs(before), expected);
        std::vector<std::string> files;
        // The walk is recursive so that a file inside "a.b" is listed; folders themselves are left
        // out.
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            if (entry.is_regular_file()) {
                files.push_back(fs::relative(entry.path(), folder).string());
            }
        }
        EXPECT_EQ(files, c.written.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.written});
    }
}

TEST_F(GeometryExport, WithoutMeshesNothingIsExportedAndNoFileIsAskedFor)
{
    for (const bool none : {true, false}) {
        SCOPED_TRACE(none ? "no geometry" : "a geometry without meshes");
        // The warning must come both when the provider has no geometry and when the geometry is an
        // empty one, and in either case the save dialog never opens.
        provider->geo->answerNone = none;
        if (!none) {
            provider->geo->cube = corvane::wn::geoOfUncheckedCreate([] { return wn_Geo_new(); }, utils::Hash{6},
                                                                    utils::Hash{6}, provider->geo->lifetime.lifetime());
        }
        auto& fx = effect();
        answer((folder / "scene.obj").string());
        const std::size_t before = host.scripts().scripts().size();
        click(fx);
        EXPECT_EQ(dialogs(before), std::vector<std::string>{nothingToExport});
        EXPECT_FALSE(fs::exists(folder / "scene.obj"));
    }
}

TEST_F(GeometryExport, AnExistingFileIsReplacedOnlyWhenTheUserAgrees)
{
    const fs::path target = folder / "scene.obj";
    // The decline comes first, so "old" must survive it; the agreeing pass must then overwrite it.
    for (const char* reply : {"2 false", "1 false"}) {
        SCOPED_TRACE(reply);
        // The file is rewritten each pass so the second pass again finds an existing file.
        std::ofstream(target, std::ios::trunc) << "old";
        auto& fx = effect();
        answer(target.string(), {reply});
        const std::size_t before = host.scripts().scripts().size();
        click(fx);
        EXPECT_EQ(dialogs(before), (std::vector<std::string>{"file", askReplace}));
        const bool replaced = std::string(reply) == "1 false";
        EXPECT_EQ(readFile(target) == "old", !replaced);
    }
}

TEST_F(GeometryExport, AFailedWriteIsReported)
{
    auto& fx = effect();
    // The parent folder does not exist. The export reports the failure and does not create the
    // folder.
    answer((folder / "missing" / "scene.obj").string());
    const std::size_t before = host.scripts().scripts().size();
    click(fx);
    EXPECT_EQ(dialogs(before), (std::vector<std::string>{"file", exportFailed}));
    EXPECT_FALSE(fs::exists(folder / "missing"));
}

TEST_F(GeometryExport, APathWithoutAWriterIsAnError)
{
    auto& fx = effect();
    inCommand(fx, [this](framework::effect::PFEffect& effect) {
        const corvane::wn::Geo cube = *provider->geo->geo();
        try {
            // safeWriteFile is called directly, skipping the dialogs, so an extension with no
            // writer reaches it and throws.
            ExportGeometry::get().safeWriteFile(effect, cube, *provider, path::toPath((folder / "scene.stl").string()),
                                                false);
            ADD_FAILURE() << "no failure";
        } catch (const utils::IllegalStateException& e) {
            EXPECT_STREQ(e.what(), "invalid path extension!");
        }
    });
    EXPECT_FALSE(fs::exists(folder / "scene.stl"));
}

TEST_F(GeometryExport, TheObjHoldsTheCubeAndTheFbxOneKeyPerTrackedFrame)
{
    auto& fx = effect(true);
    answer((folder / "cube.obj").string());
    click(fx);
    const std::string obj = readFile(folder / "cube.obj");
    EXPECT_EQ(countLines(obj, "v "), 24u) << "a one-segment box: four points on each of six sides";

    stream(fx, ids::get().trackExport).value.one_d = 1.0;
    answer((folder / "cube.fbx").string());
    click(fx);
    Assimp::Importer importer;
    // Reading with no post-processing flags keeps the keys as the exporter wrote them.
    const aiScene* scene = importer.ReadFile((folder / "cube.fbx").string(), 0);
    ASSERT_NE(scene, nullptr) << importer.GetErrorString();
    ASSERT_EQ(scene->mNumAnimations, 1u);
    const aiAnimation& animation = *scene->mAnimations[0];
    ASSERT_EQ(animation.mNumChannels, 1u);
    const aiNodeAnim& channel = *animation.mChannels[0];
    // Every tracked frame gets a key, not only the frames with user keyframes.
    ASSERT_EQ(channel.mNumPositionKeys, 3u) << "the tracked frames, not the user keyframes alone";
    ASSERT_EQ(channel.mNumRotationKeys, 3u);
    // Each key holds the clip's known pose at its frame: translation and rotation.
    for (unsigned i = 0; i < 3; ++i) {
        const A_long frame = components_test::trackedFrames[i];
        SCOPED_TRACE(frame);
        const aiVectorKey& position = channel.mPositionKeys[i];
        // Key times are converted to seconds through ticks per second and compared with frame /
        // 24, so frame 12 must sit at 0.5 seconds.
        EXPECT_NEAR(position.mTime / animation.mTicksPerSecond, frame / 24.0, 1e-9);
        const math::Mat4F pose = components_test::knownPose(frame);
        // The pose is read with a[4 * column + row], so entries 12 to 14 are column 3, the
        // translation.
        EXPECT_NEAR(position.mValue.x, pose.a[12], 1e-4f);
        EXPECT_NEAR(position.mValue.y, pose.a[13], 1e-4f);
        EXPECT_NEAR(position.mValue.z, pose.a[14], 1e-4f);
        const aiQuatKey& rotation = channel.mRotationKeys[i];
        EXPECT_NEAR(rotation.mTime / animation.mTicksPerSecond, frame / 24.0, 1e-9);
        const aiMatrix3x3 turned = rotation.mValue.GetMatrix();
        for (unsigned r = 0; r < 3; ++r) {
            for (unsigned c = 0; c < 3; ++c) {
                // The key's rotation must match the upper-left 3×3 block of the pose.
                EXPECT_NEAR(turned[r][c], pose.a[4 * c + r], 1e-4f) << "row " << r << ", column " << c;
            }
        }
    }

    // Nothing tracked: the model alone.
    auto& still = effect(false);
    // With the track box on but nothing tracked, the fbx still holds the mesh but no animation.
    stream(still, ids::get().trackExport).value.one_d = 1.0;
    answer((folder / "still.fbx").string());
    click(still);
    Assimp::Importer stillImporter;
    const aiScene* stillScene = stillImporter.ReadFile((folder / "still.fbx").string(), 0);
    ASSERT_NE(stillScene, nullptr) << stillImporter.GetErrorString();
    EXPECT_EQ(stillScene->mNumAnimations, 0u);
    ASSERT_GE(stillScene->mNumMeshes, 1u);
}

} // namespace
