// Tracker and product state texts through the C interface, as a host project stores them: the first
// byte picks SolidWatch, MienWatch or MienForge. Each tracker lives for the whole run, so the
// properties also say that a text refused or failing with an error leaves the tracker as new,
// whatever it held before, and that a read state writes a text that reads back to the same state.
#include "FuzzSupport.h"

#include "FaceHost.h"
#include "HostScene.h"

#include <functional>
#include <memory>

namespace {

struct StateCalls {
    std::function<wn_string*()> serialize;
    std::function<wn_bool(const char*)> deserialize;
    const std::string& newState; // the text of the tracker as made
};

std::string take(wn_string* text)
{
    FUZZ_CHECK(text != nullptr);
    std::string result = wn_string_c_str(text);
    wn_string_delete(text);
    return result;
}

void check(const StateCalls& calls, const std::string& input)
{
    // 0 is a refused text, -1 an error the caller is told of (a face model that is not installed):
    // either way nothing half-read stays behind.
    if (calls.deserialize(input.c_str()) != 1) {
        FUZZ_CHECK(take(calls.serialize()) == calls.newState);
        return;
    }
    const std::string written = take(calls.serialize());
    FUZZ_CHECK(calls.deserialize(written.c_str()) == 1);
    FUZZ_CHECK(take(calls.serialize()) == written);
}

struct Trackers {
    capi_test::HostScene scene;
    capi_test::FaceHost face;
    capi_test::FaceCamera forgeCamera;
    wn_SolidWatch* solid = scene.tracker();
    wn_MienWatch* mien = face.tracker();
    wn_MienForge* forge = nullptr;
    std::string newSolid;
    std::string newMien;
    std::string newForge;

    Trackers()
    {
        const wn_TrackerCameraInput camera = forgeCamera.input();
        forge = wn_MienForge_new_latest_version(&camera, capi_test::faceData().folder.c_str());
        FUZZ_CHECK(solid && mien && forge);
        newSolid = take(wn_SolidWatch_serialize(solid));
        newMien = take(wn_MienWatch_serialize(mien));
        newForge = take(wn_MienForge_serialize(forge));
    }
    ~Trackers()
    {
        wn_MienForge_delete(forge);
        wn_MienWatch_delete(mien);
        wn_SolidWatch_delete(solid);
    }
    // The hosts record every call; a long run must not grow them.
    void forgetCalls()
    {
        forgeCamera.data.clear();
        forgeCamera.threads.clear();
        face.camera.data.clear();
        face.camera.threads.clear();
    }
};

Trackers& trackers()
{
    static Trackers instance;
    return instance;
}

} // namespace

// The trackers load their models before the first input, whose time limit is not theirs.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    trackers();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    Trackers& t = trackers();
    const std::string text = fuzz::textOf(data + 1, size - 1);
    switch (data[0] % 3) {
    case 0:
        check({[&] { return wn_SolidWatch_serialize(t.solid); },
               [&](const char* s) { return wn_SolidWatch_deserialize(t.solid, s); }, t.newSolid},
              text);
        break;
    case 1:
        check({[&] { return wn_MienWatch_serialize(t.mien); },
               [&](const char* s) { return wn_MienWatch_deserialize(t.mien, s); }, t.newMien},
              text);
        break;
    default:
        check({[&] { return wn_MienForge_serialize(t.forge); },
               [&](const char* s) { return wn_MienForge_deserialize(t.forge, s); }, t.newForge},
              text);
        break;
    }
    t.forgetCalls();
    return 0;
}
