// The project model through the general-plug-in suites: items, layers, cameras, collections,
// preferences, scripts and undo groups.
#include "hostsim/Host.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace {

using hostsim::Host;
using hostsim::ScriptEngine;

// Copies the NUL-terminated UTF-16 text out of a memory handle, then unlocks and frees the handle.
// A caller that reads each handle through this leaves none outstanding in the ledger, and must not
// touch the handle afterwards.
std::u16string readUtf16(Host& host, AEGP_MemHandle handle)
{
    void* p = nullptr;
    host.suites().memory.AEGP_LockMemHandle(handle, &p);
    std::u16string text(static_cast<const char16_t*>(p));
    host.suites().memory.AEGP_UnlockMemHandle(handle);
    host.suites().memory.AEGP_FreeMemHandle(handle);
    return text;
}

TEST(ProjectSuites, ItemsAreWalkedInProjectOrder)
{
    Host host;
    host.project().addFootage("a.mov", 10, 10);
    host.project().addComp("Comp", 1920, 1080, {1001, 30000}, {10, 11});
    auto& s = host.suites();
    AEGP_ProjectH project = nullptr;
    ASSERT_EQ(s.proj.AEGP_GetProjectByIndex(0, &project), A_Err_NONE);
    std::vector<A_long> ids;
    AEGP_ItemH item = nullptr;
    // The walk starts at the first item and stops when AEGP_GetNextProjItem writes a null handle.
    for (s.item.AEGP_GetFirstProjItem(project, &item); item; s.item.AEGP_GetNextProjItem(project, item, &item)) {
        A_long id = 0;
        s.item.AEGP_GetItemID(item, &id);
        ids.push_back(id);
    }
    // Item ids follow the order of adding: the footage added first is 1 and the comp is 2.
    EXPECT_EQ(ids, (std::vector<A_long>{1, 2}));
    // Handles in this host are pointers to the model objects, so a model item can be cast straight
    // to an AEGP_ItemH.
    AEGP_ItemH compItem = reinterpret_cast<AEGP_ItemH>(host.project().findItem(2));
    A_Ratio par{};
    AEGP_CompH comp = nullptr;
    A_Time fd{};
    s.item.AEGP_GetItemPixelAspectRatio(compItem, &par);
    s.comp.AEGP_GetCompFromItem(compItem, &comp);
    s.comp.AEGP_GetCompFrameDuration(comp, &fd);
    // The comp was added with pixel aspect {10, 11} and frame duration {1001, 30000}, and both
    // come back exactly as given.
    EXPECT_EQ(par.num, 10);
    EXPECT_EQ(par.den, 11u);
    EXPECT_EQ(fd.value, 1001) << "frame duration is not reduced";
    EXPECT_EQ(fd.scale, 30000u);

    // Once the project is closed, index 0 hands out a null project handle rather than a stale one.
    host.project().open = false;
    s.proj.AEGP_GetProjectByIndex(0, &project);
    EXPECT_EQ(project, nullptr);
}

TEST(ProjectSuites, AFailedOrNulledGetterHandsOutNothing)
{
    Host host;
    auto& comp = host.project().addComp("Comp", 10, 10, {1, 24});
    const auto layer = reinterpret_cast<AEGP_LayerH>(&host.project().addLayer(comp, "Solid"));
    auto& s = host.suites();
    AEGP_MemHandle name = nullptr;
    // failOn makes the suite call return the given error.
    host.log().failOn("AEGP_GetLayerName", A_Err_GENERIC);
    EXPECT_EQ(s.layer.AEGP_GetLayerName(1, layer, &name, nullptr), A_Err_GENERIC);
    // After nullOutOn the same call succeeds but leaves the output handle null, so the caller must
    // check the handle as well as the error.
    host.log().nullOutOn("AEGP_GetLayerName");
    EXPECT_EQ(s.layer.AEGP_GetLayerName(1, layer, &name, nullptr), A_Err_NONE);
    EXPECT_EQ(name, nullptr);
    // A null output pointer is rejected with A_Err_PARAMETER. The ledger check below shows that
    // none of these three paths allocated a handle.
    EXPECT_EQ(s.layer.AEGP_GetLayerName(1, layer, nullptr, nullptr), A_Err_PARAMETER);
    EXPECT_EQ(host.ledger().outstanding(), 0u) << host.ledger().report();
}

TEST(ProjectFile, ExpressionsKeepEveryCharacterThroughSavingAndReopening)
{
    const std::string path = ::testing::TempDir() + "hostsim-expressions.json";
    // The text mixes a Latin-1 character with one outside the BMP, so it needs a surrogate pair in
    // UTF-16 and four bytes in UTF-8; both encodings must survive the file.
    const std::u16string text = u"// Drehung \u00fc \U0001F600\nwiggle(1, 2)";
    {
        // The inner scope destroys the first host before the file is reopened, so nothing is
        // shared except the saved file.
        Host host;
        auto& comp = host.project().addComp("Comp", 100, 100, {1, 30});
        host.project().addLayer(comp, "Solid").streams[AEGP_LayerStream_ROTATION].expression = text;
        host.saveProject(path);
    }
    Host reopened;
    reopened.loadProject(path);
    hostsim::Comp* comp = nullptr;
    // Keeps the last item that has a comp. This project holds only one comp.
    for (auto& item : reopened.project().items())
        comp = item->comp ? item->comp.get() : comp;
    ASSERT_TRUE(comp && comp->layers.size() == 1u);
    EXPECT_EQ(comp->layers[0]->streams[AEGP_LayerStream_ROTATION].expression, text);
}

// A reopened layer keeps its content version, so an effect's parameter states read as they did before
// saving; its frame source is a callback, which the test attaches again through the layer's names.
TEST(ProjectFile, AReopenedLayerKeepsItsContentVersionAndIsFoundByItsNames)
{
    const std::string path = ::testing::TempDir() + "hostsim-content-version.json";
    {
        Host host;
        auto& comp = host.project().addComp("Shot", 100, 100, {1, 24});
        // Only Plate gets a content version. Matte keeps the default 0, which the reopened project
        // must also report.
        host.project().addLayer(comp, "Plate").contentVersion = 3;
        host.project().addLayer(comp, "Matte");
        host.project().addComp("Other", 100, 100, {1, 24});
        host.saveProject(path);
    }
    Host reopened;
    reopened.loadProject(path);
    hostsim::Layer* plate = reopened.project().findLayer("Shot", "Plate");
    ASSERT_NE(plate, nullptr);
    EXPECT_EQ(plate->name, "Plate");
    EXPECT_EQ(plate->contentVersion, 3);
    hostsim::Layer* matte = reopened.project().findLayer("Shot", "Matte");
    ASSERT_NE(matte, nullptr);
    EXPECT_EQ(matte->contentVersion, 0);
    // Lookup needs both names: Plate exists only under Shot, and an unknown layer name in the
    // right comp also yields null.
    EXPECT_EQ(reopened.project().findLayer("Other", "Plate"), nullptr);
    EXPECT_EQ(reopened.project().findLayer("Shot", "Missing"), nullptr);
    std::filesystem::remove(path);
}

TEST(ProjectSuites, LayersHaveUniqueIdsWithIndexZeroOnTop)
{
    Host host;
    auto& comp = host.project().addComp("Comp", 100, 100, {1, 24});
    auto& bottom = host.project().addLayer(comp, "Bottom");
    auto& top = host.project().addLayer(comp, "Top \u00e9");
    auto& s = host.suites();
    AEGP_CompH compH = reinterpret_cast<AEGP_CompH>(&comp);
    AEGP_LayerH first = nullptr;
    // Index 0 is the most recently added layer, so Top, added after Bottom, comes first.
    s.layer.AEGP_GetCompLayerByIndex(compH, 0, &first);
    EXPECT_EQ(first, reinterpret_cast<AEGP_LayerH>(&top));
    EXPECT_NE(top.id, bottom.id);
    AEGP_LayerH found = nullptr;
    EXPECT_EQ(s.layer.AEGP_GetLayerFromLayerID(compH, bottom.id, &found), A_Err_NONE);
    EXPECT_EQ(found, reinterpret_cast<AEGP_LayerH>(&bottom));
    // An unknown id and an index past the last layer (two layers, so index 2) both fail with
    // A_Err_PARAMETER.
    EXPECT_EQ(s.layer.AEGP_GetLayerFromLayerID(compH, 99, &found), A_Err_PARAMETER);
    EXPECT_EQ(s.layer.AEGP_GetCompLayerByIndex(compH, 2, &found), A_Err_PARAMETER);

    AEGP_MemHandle name = nullptr, source = nullptr;
    // A fresh layer's name and source name are the same text. Each is returned in its own handle,
    // and readUtf16 frees both.
    ASSERT_EQ(s.layer.AEGP_GetLayerName(host.pluginId, first, &name, &source), A_Err_NONE);
    EXPECT_EQ(readUtf16(host, name), u"Top \u00e9");
    EXPECT_EQ(readUtf16(host, source), u"Top \u00e9");

    const std::u16string nullName = u"Null 1";
    AEGP_LayerH created = nullptr;
    const A_Time zero{0, 24};
    ASSERT_EQ(
        s.comp.AEGP_CreateNullInComp(reinterpret_cast<const A_UTF16Char*>(nullName.c_str()), compH, &zero, &created),
        A_Err_NONE);
    // The created null goes on top at index 0. As the third layer in the comp it gets id 3.
    EXPECT_EQ(comp.layers.front()->name, "Null 1");
    EXPECT_EQ(comp.layers.front()->id, 3);
    EXPECT_TRUE(comp.layers.front()->isNull);
    EXPECT_FALSE(top.isNull);
    A_Time duration{};
    s.layer.AEGP_GetLayerDuration(created, AEGP_LTimeMode_LayerTime, &duration);
    // The durations are compared by cross-multiplying because their scales may differ; for
    // example, 240/24 equals 10/1. A zero duration passed at creation gives the null the same
    // length as the existing layers.
    EXPECT_EQ(duration.value * A_long(top.duration.scale), top.duration.value * A_long(duration.scale))
        << "a zero duration is the composition's";
    const A_Time twoSeconds{48, 24};
    ASSERT_EQ(s.comp.AEGP_CreateNullInComp(reinterpret_cast<const A_UTF16Char*>(nullName.c_str()), compH, &twoSeconds,
                                           &created),
              A_Err_NONE);
    // A non-zero duration is kept as given: 48 at scale 24 is two seconds.
    EXPECT_EQ(comp.layers.front()->duration.value, 48);

    // Names are set as UTF-16, beyond the BMP too; the source keeps its name.
    const std::u16string renamed = u"Solid 𝟑 é";
    ASSERT_EQ(s.layer.AEGP_SetLayerName(first, reinterpret_cast<const A_UTF16Char*>(renamed.c_str())), A_Err_NONE);
    // The stored name is UTF-8 in a std::string. The surrogate pair from the UTF-16 input is
    // combined into one four-byte character.
    EXPECT_EQ(top.name, "Solid \U0001D7D1 \u00e9");
    EXPECT_EQ(top.sourceName, "Top \u00e9");
    // A null name is rejected and a forced failure leaves the name as it was, so a failed rename
    // never half-applies.
    EXPECT_EQ(s.layer.AEGP_SetLayerName(first, nullptr), A_Err_PARAMETER);
    host.log().failOn("AEGP_SetLayerName", A_Err_GENERIC);
    EXPECT_EQ(s.layer.AEGP_SetLayerName(first, reinterpret_cast<const A_UTF16Char*>(nullName.c_str())), A_Err_GENERIC);
    EXPECT_EQ(top.name, "Solid \U0001D7D1 \u00e9");
    EXPECT_EQ(host.ledger().outstanding(), 0u) << host.ledger().report();
}

TEST(ProjectSuites, CamerasReportFilmSizeAndZoom)
{
    Host host;
    auto& comp = host.project().addComp("Comp", 1920, 1080, {1, 24});
    // The third argument sets the camera's zoom. It is read back below through the zoom stream at
    // time 0.
    auto& camera = host.project().addCamera(comp, "Camera", 1500);
    camera.filmUnits = AEGP_FilmSizeUnits_VERTICAL;
    camera.filmSize = 24;
    auto& s = host.suites();
    AEGP_FilmSizeUnits units{};
    A_FpLong size = 0;
    // The units and size set directly on the model come back unchanged through the camera suite.
    ASSERT_EQ(s.camera.AEGP_GetCameraFilmSize(reinterpret_cast<AEGP_LayerH>(&camera), &units, &size), A_Err_NONE);
    EXPECT_EQ(units, AEGP_FilmSizeUnits_VERTICAL);
    EXPECT_DOUBLE_EQ(size, 24);
    AEGP_ObjectType type{};
    s.layer.AEGP_GetLayerObjectType(reinterpret_cast<AEGP_LayerH>(&camera), &type);
    EXPECT_EQ(type, AEGP_ObjectType_CAMERA);
    AEGP_StreamRefH zoom = nullptr;
    ASSERT_EQ(s.stream.AEGP_GetNewLayerStream(host.pluginId, reinterpret_cast<AEGP_LayerH>(&camera),
                                              AEGP_LayerStream_ZOOM, &zoom),
              A_Err_NONE);
    AEGP_StreamValue2 value{};
    const A_Time t{0, 24};
    s.stream.AEGP_GetNewStreamValue(host.pluginId, zoom, AEGP_LTimeMode_CompTime, &t, 0, &value);
    EXPECT_DOUBLE_EQ(value.val.one_d, 1500);
    // Both the stream value and the stream reference must be disposed, or the ledger check at the
    // end reports them as outstanding.
    s.stream.AEGP_DisposeStreamValue(&value);
    s.stream.AEGP_DisposeStream(zoom);

    auto& solid = host.project().addLayer(comp, "Solid");
    // On a non-camera layer, both the film-size getter and the zoom stream fail with
    // A_Err_PARAMETER.
    EXPECT_EQ(s.camera.AEGP_GetCameraFilmSize(reinterpret_cast<AEGP_LayerH>(&solid), &units, &size), A_Err_PARAMETER);
    EXPECT_EQ(s.stream.AEGP_GetNewLayerStream(host.pluginId, reinterpret_cast<AEGP_LayerH>(&solid),
                                              AEGP_LayerStream_ZOOM, &zoom),
              A_Err_PARAMETER);
    EXPECT_EQ(host.ledger().outstanding(), 0u) << host.ledger().report();
}

TEST(ProjectSuites, ACreatedCameraLooksAtTheCompositionsCentreAndTakesANewFilmSize)
{
    Host host;
    auto& comp = host.project().addComp("Comp", 1920, 1080, {1, 24});
    auto& s = host.suites();
    const std::u16string name = u"Camera 1";
    AEGP_LayerH created = nullptr;
    ASSERT_EQ(s.comp.AEGP_CreateCameraInComp(reinterpret_cast<const A_UTF16Char*>(name.c_str()), A_FloatPoint{0, 0},
                                             reinterpret_cast<AEGP_CompH>(&comp), &created),
              A_Err_NONE);
    hostsim::Layer& camera = *comp.layers.front();
    ASSERT_EQ(created, reinterpret_cast<AEGP_LayerH>(&camera));
    EXPECT_EQ(camera.name, "Camera 1");
    EXPECT_EQ(camera.objectType, AEGP_ObjectType_CAMERA);
    // A created camera is active and looks at its point of interest.
    EXPECT_EQ(camera.flags, AEGP_LayerFlag_VIDEO_ACTIVE | AEGP_LayerFlag_LOOK_AT_POI);
    // Zoom is the comp width times 50 divided by the default film size of 36: 1920 × 50 / 36 ≈
    // 2666.67.
    const double zoom = 1920 * 50.0 / 36.0;
    EXPECT_DOUBLE_EQ(camera.streams[AEGP_LayerStream_ZOOM].value.one_d, zoom);
    const auto& poi = camera.streams[AEGP_LayerStream_ANCHORPOINT].value.three_d;
    const auto& position = camera.streams[AEGP_LayerStream_POSITION].value.three_d;
    // The point of interest sits at the comp centre (960, 540, 0), and the camera sits the zoom
    // distance in front of it at z = −zoom.
    EXPECT_EQ((std::vector<double>{poi.x, poi.y, poi.z}), (std::vector<double>{960, 540, 0}));
    EXPECT_EQ((std::vector<double>{position.x, position.y, position.z}), (std::vector<double>{960, 540, -zoom}));

    A_FpLong size = 102.5;
    ASSERT_EQ(s.camera.AEGP_SetCameraFilmSize(created, AEGP_FilmSizeUnits_VERTICAL, &size), A_Err_NONE);
    // The logged argument is the size written as text, so the log shows "102.5" rather than a
    // pointer.
    EXPECT_EQ(host.log().calls().back().args.at(2), "102.5") << "the log shows the size set";
    AEGP_FilmSizeUnits units{};
    A_FpLong read = 0;
    ASSERT_EQ(s.camera.AEGP_GetCameraFilmSize(created, &units, &read), A_Err_NONE);
    EXPECT_EQ(units, AEGP_FilmSizeUnits_VERTICAL);
    EXPECT_EQ(read, 102.5);

    auto& solid = host.project().addLayer(comp, "Solid");
    EXPECT_EQ(s.camera.AEGP_SetCameraFilmSize(reinterpret_cast<AEGP_LayerH>(&solid), AEGP_FilmSizeUnits_HORIZONTAL,
                                              &size),
              A_Err_PARAMETER);
    EXPECT_EQ(s.camera.AEGP_SetCameraFilmSize(created, AEGP_FilmSizeUnits_HORIZONTAL, nullptr), A_Err_PARAMETER);
    // Neither rejected call changes anything: the solid keeps the default film size of 36 and the
    // camera keeps 102.5.
    EXPECT_EQ(solid.filmSize, 36.0);
    EXPECT_EQ(camera.filmSize, 102.5);
}

TEST(ProjectSuites, ASelectionIsReplacedThroughACollection)
{
    Host host;
    auto& comp = host.project().addComp("Comp", 100, 100, {1, 24});
    auto& layer = host.project().addLayer(comp, "Solid");
    // The comp starts with a layer entry selected, which AEGP_SetSelection must replace rather
    // than add to.
    comp.selection.push_back(AEGP_CollectionItemV2{hostsim::layerEntry, {}, nullptr});
    auto& s = host.suites();
    AEGP_Collection2H collection = nullptr;
    ASSERT_EQ(s.collection.AEGP_NewCollection(host.pluginId, &collection), A_Err_NONE);
    AEGP_CollectionItemV2 entry{};
    entry.type = AEGP_CollectionItemType_EFFECT;
    entry.u.effect.layerH = reinterpret_cast<AEGP_LayerH>(&layer);
    entry.u.effect.index = 2;
    s.collection.AEGP_CollectionPushBack(collection, &entry);
    ASSERT_EQ(s.comp.AEGP_SetSelection(reinterpret_cast<AEGP_CompH>(&comp), collection), A_Err_NONE);
    // Disposing the collection does not empty the comp's selection, so the selection holds its own
    // entries.
    EXPECT_EQ(s.collection.AEGP_DisposeCollection(collection), A_Err_NONE);
    ASSERT_EQ(comp.selection.size(), 1u);
    EXPECT_EQ(comp.selection[0].u.effect.index, 2);

    AEGP_Collection2H current = nullptr;
    s.comp.AEGP_GetNewCollectionFromCompSelection(host.pluginId, reinterpret_cast<AEGP_CompH>(&comp), &current);
    A_u_long count = 0;
    s.collection.AEGP_GetCollectionNumItems(current, &count);
    EXPECT_EQ(count, 1u);
    // A collection taken from the selection is tracked in the ledger until the caller disposes it.
    EXPECT_EQ(host.ledger().outstanding("collection"), 1u);
    s.collection.AEGP_DisposeCollection(current);
    EXPECT_EQ(host.ledger().outstanding(), 0u);
}

TEST(Preferences, LongStringsTakeASecondCallWithTheActualSize)
{
    Host host;
    const std::string folder(5000, 'f');
    host.preferences().setDiskCache(true, folder);
    auto& p = host.suites().persistentData;
    AEGP_PersistentBlobH blob = nullptr;
    ASSERT_EQ(p.AEGP_GetApplicationBlob(AEGP_PersistentType_MACHINE_SPECIFIC, &blob), A_Err_NONE);
    A_long enabled = 0;
    p.AEGP_GetLong(blob, reinterpret_cast<const A_char*>("Disk Cache Controls"),
                   reinterpret_cast<const A_char*>("Enabled 2"), 0, &enabled);
    EXPECT_EQ(enabled, 1);
    std::vector<char> buffer(4096);
    A_u_long actual = 0;
    const auto* section = reinterpret_cast<const A_char*>("Disk Cache Controls");
    const auto* key = reinterpret_cast<const A_char*>("Folder 7");
    const auto* none = reinterpret_cast<const A_char*>("");
    // A 4096-byte buffer is too small for the 5000-character folder.
    ASSERT_EQ(p.AEGP_GetString(blob, section, key, none, 4096, reinterpret_cast<A_char*>(buffer.data()), &actual),
              A_Err_NONE);
    // The actual size includes the terminator, 5000 + 1, while the buffer holds the first 4095
    // characters followed by a NUL.
    EXPECT_EQ(actual, 5001u);
    EXPECT_EQ(std::strlen(buffer.data()), 4095u) << "what fits, terminated";
    // The second call, with a buffer of the reported size, reads the whole string.
    buffer.resize(actual);
    p.AEGP_GetString(blob, section, key, none, actual, reinterpret_cast<A_char*>(buffer.data()), &actual);
    EXPECT_EQ(std::string(buffer.data()), folder);

    host.preferences().erase("Disk Cache Controls", "Enabled 2");
    p.AEGP_GetLong(blob, section, reinterpret_cast<const A_char*>("Enabled 2"), 0, &enabled);
    EXPECT_EQ(enabled, 0) << "a missing entry reads as the default";
}

TEST(ScriptEngine, AnswersByFinalStatementAndLogsWholeScripts)
{
    Host host;
    // An answer is chosen by the script's final statement, so the whole dialog script below, which
    // ends in this call, gets "1 true".
    host.scripts().answer("askWindow(uiStrings);", "1 true");
    auto& u = host.suites().utility;
    // Runs a script through the utility suite and copies out both result and error. A null handle
    // reads as "<null>", and each non-null handle is freed.
    auto run = [&](const std::string& script, std::string& result, std::string& error) {
        AEGP_MemHandle r = nullptr, e = nullptr;
        const A_Err err =
            u.AEGP_ExecuteScript(host.pluginId, reinterpret_cast<const A_char*>(script.c_str()), 0, &r, &e);
        auto read = [&](AEGP_MemHandle h) {
            if (!h)
                return std::string("<null>");
            void* p = nullptr;
            host.suites().memory.AEGP_LockMemHandle(h, &p);
            std::string text(static_cast<const char*>(p));
            host.suites().memory.AEGP_UnlockMemHandle(h);
            host.suites().memory.AEGP_FreeMemHandle(h);
            return text;
        };
        result = read(r);
        error = read(e);
        return err;
    };
    std::string result, error;
    const std::string dialog = "function askWindow(s) {\n  return 1;\n}\naskWindow(uiStrings);\n";
    EXPECT_EQ(run(dialog, result, error), A_Err_NONE);
    EXPECT_EQ(result, "1 true");
    EXPECT_EQ(error, "");
    // The engine keeps the full text of each script it ran, not only the statement that selected
    // the answer.
    EXPECT_EQ(host.scripts().scripts().back(), dialog);
    run("nothing.known();", result, error);
    // A script whose final statement has no answer returns this error text.
    EXPECT_EQ(error, "Error: unknown script");

    // This flag leaves the next result handle null while the call still succeeds with an empty
    // error.
    host.scripts().leaveNextResultNull = true;
    run("app.version", result, error);
    EXPECT_EQ(result, "<null>");
    EXPECT_EQ(error, "");
    host.scripts().answer("fails();", hostsim::ScriptEngine::Answer{"", "\n"});
    run("fails();", result, error);
    // Error text is passed through as given, even when it holds only a newline.
    EXPECT_EQ(error, "\n") << "any error text, blank ones too";
    // failNextWith makes the next call itself return the error. The ledger check shows that every
    // path freed its handles.
    host.scripts().failNextWith = A_Err_GENERIC;
    EXPECT_EQ(run("app.version", result, error), A_Err_GENERIC);
    EXPECT_EQ(host.ledger().outstanding(), 0u) << host.ledger().report();
}

// The panel port is published as a panel reads it: set by the first broadcast only, as the script's
// `typeof(wnPort) === "undefined"` guard does in the real engine.
TEST(ScriptEngine, AnswersThatActKeepTheGlobalsTheScriptsLeave)
{
    Host host;
    ScriptEngine& engine = host.scripts();
    // Builds the broadcast script for a given port. Only the number differs between calls, so the
    // second call tests the guard.
    const auto broadcast = [](int port) {
        return "function broadcastPort() {\n   if (typeof(wnPort) === \"undefined\") {\n       wnPort = " +
            std::to_string(port) + ";\n   }\n}\nbroadcastPort();\n";
    };
    EXPECT_EQ(engine.global("wnPort"), std::nullopt);
    EXPECT_EQ(engine.run(broadcast(10234)).error, "");
    EXPECT_EQ(engine.global("wnPort"), "10234");
    EXPECT_EQ(engine.run(broadcast(11999)).error, "");
    EXPECT_EQ(engine.global("wnPort"), "10234") << "set only while undefined";
    // A script that only defines and calls an empty function runs without error.
    EXPECT_EQ(engine.run("function openPanel() {\n}\nopenPanel();\n").error, "");

    // A registered answer for the final statement takes precedence over the built-in behaviour, so
    // this broadcast returns the error and does not touch wnPort.
    engine.answer("broadcastPort();", ScriptEngine::Answer{"", "Error: no engine"});
    EXPECT_EQ(engine.run(broadcast(10500)).error, "Error: no engine");
    std::vector<std::string> given;
    // A callback answer receives the whole script and the engine's globals. What it writes into
    // the globals stays between runs, so the count reaches 2 on the second call.
    engine.answer("count();", [&](const std::string& script, ScriptEngine::Globals& globals) {
        given.push_back(script);
        globals["counted"] = std::to_string(given.size());
        return ScriptEngine::Answer{globals["counted"], ""};
    });
    engine.run("var a;\ncount();");
    EXPECT_EQ(engine.run("count();").result, "2");
    EXPECT_EQ(given, (std::vector<std::string>{"var a;\ncount();", "count();"}));
    // Neither the failing broadcast nor the counting scripts changed the port set by the first
    // broadcast.
    EXPECT_EQ(engine.global("wnPort"), "10234");
}

TEST(UtilitySuites, UndoGroupsAndLogsAreRecorded)
{
    Host host;
    auto& u = host.suites().utility;
    EXPECT_EQ(u.AEGP_StartUndoGroup(reinterpret_cast<const A_char*>("Track")), A_Err_NONE);
    // An open undo group is held in the ledger until it is ended.
    EXPECT_EQ(host.ledger().outstanding("undo group"), 1u);
    EXPECT_EQ(u.AEGP_EndUndoGroup(), A_Err_NONE);
    // Ending with no group open fails, and only the one started group is recorded by name.
    EXPECT_NE(u.AEGP_EndUndoGroup(), A_Err_NONE) << "no group is open";
    EXPECT_EQ(host.undoGroups, std::vector<std::string>{"Track"});
    u.AEGP_WriteToOSConsole(reinterpret_cast<const A_char*>("[Tag] hello"));
    EXPECT_EQ(host.osConsole, std::vector<std::string>{"[Tag] hello"});
}

TEST(UtilitySuites, AnUndoGroupCanBeReverted)
{
    Host host;
    auto& comp = host.project().addComp("Comp", 100, 100, {1, 24});
    auto& layer = host.project().addLayer(comp, "Solid");
    auto& u = host.suites().utility;
    // Inner is nested in Outer, so the final end closes Outer. Everything from the first start
    // belongs to the one reverted group.
    u.AEGP_StartUndoGroup(reinterpret_cast<const A_char*>("Outer"));
    u.AEGP_StartUndoGroup(reinterpret_cast<const A_char*>("Inner"));
    const std::u16string renamed = u"Renamed";
    host.suites().layer.AEGP_SetLayerName(reinterpret_cast<AEGP_LayerH>(&layer),
                                          reinterpret_cast<const A_UTF16Char*>(renamed.c_str()));
    host.suites().layer.AEGP_SetLayerFlag(reinterpret_cast<AEGP_LayerH>(&layer), AEGP_LayerFlag_LAYER_IS_3D, 1);
    // These edits go straight to the model, not through a suite, yet the revert undoes them too.
    layer.streams[AEGP_LayerStream_ROTATION].value.one_d = 30;
    layer.streams[AEGP_LayerStream_ROTATION].insertKey({1, 24});
    u.AEGP_EndUndoGroup();
    const std::u16string name = u"Null";
    AEGP_LayerH created = nullptr;
    const A_Time zero{0, 24};
    host.suites().comp.AEGP_CreateNullInComp(reinterpret_cast<const A_UTF16Char*>(name.c_str()),
                                             reinterpret_cast<AEGP_CompH>(&comp), &zero, &created);
    u.AEGP_EndUndoGroup();
    ASSERT_EQ(comp.layers.size(), 2u);
    EXPECT_TRUE(host.revertLastUndoGroup());
    EXPECT_EQ(comp.layers.size(), 1u);
    EXPECT_EQ(layer.name, "Solid");
    // After the revert the layer is back to its creation state: original name, only the
    // VIDEO_ACTIVE flag, rotation 0 with no keys, and the created null is removed.
    EXPECT_EQ(layer.flags, AEGP_LayerFlag_VIDEO_ACTIVE);
    EXPECT_DOUBLE_EQ(layer.streams[AEGP_LayerStream_ROTATION].value.one_d, 0);
    EXPECT_TRUE(layer.streams[AEGP_LayerStream_ROTATION].keys.empty());
    // Only one top-level group was recorded, so a second revert has nothing left and returns
    // false.
    EXPECT_FALSE(host.revertLastUndoGroup());
}

} // namespace
