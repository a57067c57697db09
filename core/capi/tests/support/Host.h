// A small host written over the public header only: its callback structs serve in-memory data and
// record what the library asks of them. Every struct's `data` is the object that made it.
#pragma once

#include "corvane/wn.h"

#include <glm/gtc/type_ptr.hpp>
#include <glm/mat4x4.hpp>

#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace capi_test {

// Casts a callback's `data` back to the host object; it is only valid when `data` is the object
// whose input() built the struct.
template <class T>
T& self(void* data)
{
    return *static_cast<T*>(data);
}

inline wn_mat4x4 identityMat()
{
    return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
}

// Relies on both types holding sixteen floats in the same column-by-column order; the assert
// checks only the size.
inline wn_mat4x4 toC(glm::mat4 const& m)
{
    wn_mat4x4 result;
    static_assert(sizeof(result) == sizeof(m));
    std::memcpy(&result, &m, sizeof(m));
    return result;
}

inline glm::mat4 fromC(wn_mat4x4 const& m)
{
    // Reads sixteen consecutive floats from the first column's x, so the four columns must lie
    // back to back.
    return glm::make_mat4(&m.cols[0].x);
}

// The frames of a vector, which is deleted.
inline std::vector<wn_frame_t> framesOf(wn_vector_wn_frame_t* frames)
{
    // Copies the frames out before deleting the vector; the vector must not be used after this
    // call.
    const wn_frame_t* data = wn_vector_wn_frame_t_dataArray(frames);
    std::vector<wn_frame_t> result(data, data + wn_vector_wn_frame_t_size(frames));
    wn_vector_wn_frame_t_delete(frames);
    return result;
}

inline wn_mat4x4 translationMat(float x, float y, float z)
{
    wn_mat4x4 m = identityMat();
    // The translation goes in the fourth column, e.g. translationMat(0, 0, -5) sets cols[3] to {0,
    // 0, -5, 1}.
    m.cols[3] = {x, y, z, 1};
    return m;
}

// A geometry the host owns, the key it answers (none: no geometry) and the fetches it saw.
struct HostGeo {
    // Takes ownership of `geometry` and deletes it in the destructor; copying is disabled so it is
    // never deleted twice. The key defaults to 1.
    explicit HostGeo(wn_Geo* geometry, std::optional<wn_hash_t> key = 1) : geometry(geometry), key(key) {}
    HostGeo(HostGeo const&) = delete;
    ~HostGeo() { wn_Geo_delete(geometry); }

    wn_GeoInput input()
    {
        return {this,
                [](void* d) {
                    const auto& key = self<HostGeo>(d).key;
                    // A missing key is answered as an empty optional with value 0; a present key
                    // as {1, key}.
                    return wn_optional_wn_hash_t{key ? 1 : 0, key.value_or(0)};
                },
                [](void* d) {
                    ++self<HostGeo>(d).fetches;
                    // Fetches are counted even when `answerNull` makes the host refuse the
                    // geometry while still answering a key.
                    return self<HostGeo>(d).answerNull ? nullptr : self<HostGeo>(d).geometry;
                }};
    }

    wn_Geo* geometry;
    std::optional<wn_hash_t> key;
    bool answerNull = false;
    int fetches = 0;
};

// One projection and view for every frame.
struct HostCamera {
    wn_TrackerCameraInput input()
    {
        // Frame numbers are ignored: every frame sees the same projection and view.
        return {this, [](void* d, wn_frame_t) { return self<HostCamera>(d).projection; },
                [](void* d, wn_frame_t) { return self<HostCamera>(d).view; },
                [](void* d) { return self<HostCamera>(d).size; }};
    }

    wn_mat4x4 projection = identityMat();
    wn_mat4x4 view = identityMat();
    wn_ImageSize size{1920, 1080};
};

// Frames first..last; `render` makes the image of a frame (null: no image). Every image handed out is
// remembered.
struct HostImages {
    wn_ImageInput input()
    {
        return {this,
                [](void*, wn_frame_t frame) {
                    // Every frame has a hash, frame + 100 (frame 7 gives 107), whether or not
                    // `render` can produce its image.
                    return wn_optional_wn_hash_t{1, static_cast<wn_hash_t>(frame) + 100};
                },
                [](void* d) { return self<HostImages>(d).first; }, [](void* d) { return self<HostImages>(d).last; },
                [](void* d, wn_frame_t frame) {
                    HostImages& images = self<HostImages>(d);
                    // Without `render` every frame answers null, and the null is still recorded.
                    wn_img3f* image = images.render ? images.render(frame) : nullptr;
                    // Images are only remembered here, never deleted by this struct, so a test can
                    // inspect or free them.
                    images.handedOut.push_back(image);
                    return image;
                }};
    }

    // With both bounds at 0 the host offers the single frame 0.
    wn_frame_t first = 0;
    wn_frame_t last = 0;
    std::function<wn_img3f*(wn_frame_t)> render;
    std::vector<wn_img3f*> handedOut;
};

// An 8-bit mask per frame.
struct HostMasks {
    struct Mask {
        int width = 0;
        int height = 0;
        std::vector<std::pair<int, int>> set; // (row, column) of the 255 pixels
        wn_bool inverted = 0;
    };

    wn_Mask2DInput input()
    {
        return {this, [](void* d, wn_frame_t frame) {
                    HostMasks& masks = self<HostMasks>(d);
                    // Counted before the lookup, so loads of frames without a mask count too.
                    ++masks.loads;
                    const auto found = masks.masks.find(frame);
                    if (found == masks.masks.end())
                        return wn_LoadedMask{nullptr, 0};
                    const Mask& m = found->second;
                    // The image starts from width × height zero bytes, so every pixel not listed
                    // in `set` is 0.
                    wn_img1b* image =
                        wn_img1b_from_data(static_cast<size_t>(m.width), static_cast<size_t>(m.height),
                                           std::string(static_cast<size_t>(m.width * m.height), '\0').data());
                    for (const auto& [row, column] : m.set)
                        wn_img1b_set(image, row, column, static_cast<char>(255));
                    masks.handedOut.push_back(image);
                    return wn_LoadedMask{image, m.inverted};
                }};
    }

    std::map<wn_frame_t, Mask> masks;
    std::vector<wn_img1b*> handedOut;
    int loads = 0;
};

// Stream formatting keeps short forms, e.g. 2000.0f gives "2000" and 0.5f gives "0.5", unlike
// to_string's six decimals.
inline std::string text(float value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

// A results store kept in memory that records every call as "name(arguments)". Model matrices are
// stored per frame (the nearest stored frame's matrix answers between them); the focal-length values
// are plain fields.
struct HostStorage {
    // The callbacks are built with null data and then pointed at this object; copying is disabled,
    // so the pointer stays tied to the object that owns it.
    HostStorage() : callbacks(makeCallbacks()) { callbacks.data = this; }
    HostStorage(HostStorage const&) = delete;

    void note(std::string call) { calls.push_back(std::move(call)); }

    // Ascending, since the map keeps its keys sorted.
    std::vector<wn_frame_t> frames() const
    {
        std::vector<wn_frame_t> result;
        for (const auto& entry : models)
            result.push_back(entry.first);
        return result;
    }

    wn_mat4x4 modelAt(wn_frame_t frame) const
    {
        if (models.empty())
            return defaultModel;
        // lower_bound picks the first stored frame at or after `frame`; past the last one, the
        // last is used. With models at 2 and 8: frame 1 gives 2's, frame 5 gives 8's, frame 9
        // gives 8's.
        auto found = models.lower_bound(frame);
        if (found == models.end())
            --found;
        return found->second;
    }

    wn_SolidWatchResultsStorage callbacks;
    std::vector<std::string> calls;
    wn_mat4x4 defaultModel = identityMat();
    std::map<wn_frame_t, wn_mat4x4> models;
    // Cast to the mode enum unchecked, so a test can make the store answer an out-of-range mode.
    int mode = 0; // answered as it stands, any int
    float staticValue = 0;
    float defaultZoom = 0;
    std::map<wn_frame_t, float> zooms;
    // Makes trackframes() answer null instead of a vector.
    bool nullTrackframes = false;
    // Vectors given out by trackframes(); this struct never deletes them.
    std::vector<wn_vector_wn_frame_t*> handedOut;

private:
    static wn_SolidWatchResultsStorage makeCallbacks();
};

inline wn_SolidWatchResultsStorage HostStorage::makeCallbacks()
{
    // Value-initialised, so any callback not set below stays null.
    wn_SolidWatchResultsStorage s{};
    s.data = nullptr;
    s.trackframes = [](void* d) -> wn_vector_wn_frame_t* {
        HostStorage& h = self<HostStorage>(d);
        h.note("trackframes()");
        if (h.nullTrackframes)
            return nullptr;
        wn_vector_wn_frame_t* v = wn_vector_wn_frame_t_new();
        for (wn_frame_t f : h.frames())
            wn_vector_wn_frame_t_pushBack(v, f);
        h.handedOut.push_back(v);
        return v;
    };
    s.hasTrackframes = [](void* d) {
        self<HostStorage>(d).note("hasTrackframes()");
        // Answers 7 when any model is stored and 0 when none is.
        return self<HostStorage>(d).models.empty() ? 0 : 7;
    };
    s.trackframesRange = [](void* d) {
        HostStorage& h = self<HostStorage>(d);
        h.note("trackframesRange()");
        // An empty store answers {1, 0}, a range whose first frame lies after its last.
        return h.models.empty() ? wn_frameRange{1, 0}
                                : wn_frameRange{h.models.begin()->first, h.models.rbegin()->first};
    };
    s.setDefaultModelMat = [](void* d, wn_mat4x4 m) {
        self<HostStorage>(d).note("setDefaultModelMat()");
        self<HostStorage>(d).defaultModel = m;
    };
    s.getDefaultModelMat = [](void* d) {
        self<HostStorage>(d).note("getDefaultModelMat()");
        return self<HostStorage>(d).defaultModel;
    };
    s.setModelMatAt = [](void* d, wn_frame_t f, wn_mat4x4 m) {
        self<HostStorage>(d).note("setModelMatAt(" + std::to_string(f) + ")");
        // Writing a frame again replaces its matrix.
        self<HostStorage>(d).models[f] = m;
    };
    s.modelMatAt = [](void* d, wn_frame_t f) {
        self<HostStorage>(d).note("modelMatAt(" + std::to_string(f) + ")");
        return self<HostStorage>(d).modelAt(f);
    };
    s.focalLengthMode = [](void* d) {
        self<HostStorage>(d).note("focalLengthMode()");
        return static_cast<wn_SolidWatchFocalLengthMode>(self<HostStorage>(d).mode);
    };
    s.setCameraFocalLengthMode = [](void* d) {
        self<HostStorage>(d).note("setCameraFocalLengthMode()");
        // Camera mode (0) drops all per-frame zooms; the static value stays.
        self<HostStorage>(d).mode = 0;
        self<HostStorage>(d).zooms.clear();
    };
    s.setStaticFocalLengthMode = [](void* d, float f) {
        self<HostStorage>(d).note("setStaticFocalLengthMode(" + text(f) + ")");
        // Static mode (1) stores the value and drops all per-frame zooms.
        self<HostStorage>(d).mode = 1;
        self<HostStorage>(d).staticValue = f;
        self<HostStorage>(d).zooms.clear();
    };
    s.setZoomFocalLengthMode = [](void* d, float f) {
        HostStorage& h = self<HostStorage>(d);
        h.note("setZoomFocalLengthMode(" + text(f) + ")");
        // Per-frame zooms survive only when the store is already in zoom mode (2); calling this
        // twice keeps them and replaces just the default.
        if (h.mode != 2)
            h.zooms.clear();
        h.mode = 2;
        h.defaultZoom = f;
    };
    s.setDefaultZoomFocalLength = [](void* d, float f) {
        self<HostStorage>(d).note("setDefaultZoomFocalLength(" + text(f) + ")");
        self<HostStorage>(d).defaultZoom = f;
    };
    s.getDefaultZoomFocalLength = [](void* d) {
        self<HostStorage>(d).note("getDefaultZoomFocalLength()");
        return self<HostStorage>(d).defaultZoom;
    };
    s.setZoomFocalLengthAt = [](void* d, wn_frame_t f, float value) {
        self<HostStorage>(d).note("setZoomFocalLengthAt(" + std::to_string(f) + ", " + text(value) + ")");
        self<HostStorage>(d).zooms[f] = value;
    };
    s.zoomFocalLengthAt = [](void* d, wn_frame_t f) {
        HostStorage& h = self<HostStorage>(d);
        h.note("zoomFocalLengthAt(" + std::to_string(f) + ")");
        const auto found = h.zooms.find(f);
        // A frame with no zoom of its own answers the default zoom.
        return found == h.zooms.end() ? h.defaultZoom : found->second;
    };
    s.setStaticFocalLength = [](void* d, float f) {
        self<HostStorage>(d).note("setStaticFocalLength(" + text(f) + ")");
        self<HostStorage>(d).staticValue = f;
    };
    s.staticFocalLength = [](void* d) {
        self<HostStorage>(d).note("staticFocalLength()");
        return self<HostStorage>(d).staticValue;
    };
    s.removeTrackData = [](void* d, wn_frame_t f) {
        self<HostStorage>(d).note("removeTrackData(" + std::to_string(f) + ")");
        // Only the model matrix is removed; the frame's zoom, if any, stays.
        self<HostStorage>(d).models.erase(f);
    };
    s.removeTrackDataRange = [](void* d, wn_frame_t from, wn_frame_t to) {
        HostStorage& h = self<HostStorage>(d);
        h.note("removeTrackDataRange(" + std::to_string(from) + ", " + std::to_string(to) + ")");
        for (auto it = h.models.begin(); it != h.models.end();)
            it = (it->first >= from && it->first <= to) ? h.models.erase(it) : std::next(it);
    };
    return s;
}

} // namespace capi_test
