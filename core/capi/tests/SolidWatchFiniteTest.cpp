// The rigid tracker's C family driven to its extremes: what it writes reads back into the same state,
// values a host hands in or answers that are not finite are refused, and no call reports a result
// that is not finite as a success.
#include "corvane/wn.h"

#include "support/Geometry.h"
#include "support/HostScene.h"
#include "support/LastError.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using capi_test::cubeInFront;
using capi_test::fromC;
using capi_test::HostScene;
using capi_test::HostStorage;
using capi_test::LastError;
using capi_test::NO_ERROR;
using capi_test::precondition;
using capi_test::takeLastError;
using capi_test::toC;
using capi_test::translationMat;

const float NaN = std::numeric_limits<float>::quiet_NaN();
const float INF = std::numeric_limits<float>::infinity();
const float LARGEST = std::numeric_limits<float>::max();
const wn_vec2 IMAGE_CENTRE{960, 540};

const LastError BEYOND_REACH{wn_ErrorType_Uknown,
                             "a point of the geometry times the scale is not finite or lies beyond 1.15e9, where "
                             "tracking no longer stays finite: set a smaller scale"};

std::string stateOf(wn_SolidWatch* h)
{
    wn_string* state = wn_SolidWatch_serialize(h);
    if (state == nullptr)
        return {};
    std::string text = wn_string_c_str(state);
    wn_string_delete(state);
    return text;
}

bool finite(wn_mat4x4 const& m)
{
    for (wn_vec4 const& c : m.cols)
        if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.z) || !std::isfinite(c.w))
            return false;
    return true;
}

bool finite(wn_vec2 const& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}

bool finite(wn_vec3 const& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// `text` with its only occurrence of `from` replaced by `to`.
std::string replaced(std::string text, std::string const& from, std::string const& to)
{
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    EXPECT_EQ(at, text.rfind(from)) << from << " occurs once";
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// A read-out either fails (kind 1 with a text) or gives a finite value.
void expectFiniteOrFailed(std::string const& what, bool valueFinite)
{
    const LastError error = takeLastError();
    if (error.first == wn_ErrorType_None) {
        EXPECT_TRUE(valueFinite) << what << " answered a value that is not finite with no error";
    } else {
        EXPECT_EQ(error.first, wn_ErrorType_Uknown) << what;
        EXPECT_FALSE(error.second.empty()) << what;
    }
}

// Every read-out of the tracker at these frames.
void expectFiniteReadOuts(wn_SolidWatch* h, std::vector<wn_frame_t> const& frames)
{
    takeLastError();
    for (const wn_frame_t f : frames) {
        const std::string at = " at " + std::to_string(f);
        expectFiniteOrFailed("modelMat" + at, finite(wn_SolidWatch_modelMat(h, f)));
        expectFiniteOrFailed("projectionMat" + at, finite(wn_SolidWatch_projectionMat(h, f)));
        expectFiniteOrFailed("getFocalLength" + at, std::isfinite(wn_SolidWatch_getFocalLength(h, f)));
        bool pinsFinite = true;
        if (wn_vector_wn_ProjectedPin* pins = wn_SolidWatch_projectedPins(h, f)) {
            for (size_t i = 0; i < wn_vector_wn_ProjectedPin_size(pins); ++i) {
                const wn_ProjectedPin p = wn_vector_wn_ProjectedPin_dataArray(pins)[i];
                pinsFinite = pinsFinite && finite(p.imgPos) && finite(p.projectedPos);
            }
            wn_vector_wn_ProjectedPin_delete(pins);
        }
        expectFiniteOrFailed("projectedPins" + at, pinsFinite);
        wn_Pin pin{};
        const wn_bool hasPin = wn_SolidWatch_pin(h, f, 0, &pin);
        expectFiniteOrFailed("pin" + at, hasPin != 1 || (finite(pin.imgPos) && finite(pin.surfacePoint.barycentric)));
        wn_SurfacePoint point{};
        const wn_bool hit = wn_SolidWatch_getSurfacePoint(h, f, IMAGE_CENTRE, &point);
        expectFiniteOrFailed("getSurfacePoint" + at, hit != 1 || finite(point.barycentric));
        if (hit == 1) {
            wn_vec3 placed{};
            const wn_bool onGeometry = wn_SolidWatch_getPointFromSurface(h, f, &point, &placed);
            expectFiniteOrFailed("getPointFromSurface" + at, onGeometry != 1 || finite(placed));
        }
    }
    bool verticesFinite = true;
    if (wn_vector_wn_vec3* points = wn_SolidWatch_geoVertices(h)) {
        for (size_t i = 0; i < wn_vector_wn_vec3_size(points); ++i)
            verticesFinite = verticesFinite && finite(wn_vector_wn_vec3_dataArray(points)[i]);
        wn_vector_wn_vec3_delete(points);
    }
    expectFiniteOrFailed("geoVertices", verticesFinite);
}

// What the tracker writes is read by a new tracker over the same host into a state that writes the same
// text; both give finite read-outs.
void expectReadsBack(HostScene& scene, wn_SolidWatch* h, std::vector<wn_frame_t> const& frames)
{
    const std::string text = stateOf(h);
    ASSERT_FALSE(text.empty()) << "serialize failed: " << takeLastError().second;
    wn_SolidWatch* read = scene.tracker();
    EXPECT_EQ(wn_SolidWatch_deserialize(read, text.c_str()), 1) << wn_getLastErrorMessage();
    EXPECT_EQ(stateOf(read), text);
    expectFiniteReadOuts(h, frames);
    expectFiniteReadOuts(read, frames);
    wn_SolidWatch_delete(read);
}

// A value of each kind the state text holds as a float: the reader reads back exactly the finite ones,
// and each smoothing setter takes exactly those, refusing the others with its own check and keeping the
// value it had.
TEST(SolidWatchSmoothing, SettersTakeExactlyTheValuesTheStateTextReadsBack)
{
    const struct {
        const char* name;
        void (*set)(wn_SolidWatch*, float);
        float (*get)(wn_SolidWatch*);
    } setters[] = {
        {"setSmoothingDepthCoeff", wn_SolidWatch_setSmoothingDepthCoeff, wn_SolidWatch_getSmoothingDepthCoeff},
        {"setSmoothingXYTranslationsCoeff", wn_SolidWatch_setSmoothingXYTranslationsCoeff,
         wn_SolidWatch_getSmoothingXYTranslationsCoeff},
        {"setSmoothingRotationsCoeff", wn_SolidWatch_setSmoothingRotationsCoeff,
         wn_SolidWatch_getSmoothingRotationsCoeff},
        {"setSmoothingFocalLengthCoeff", wn_SolidWatch_setSmoothingFocalLengthCoeff,
         wn_SolidWatch_getSmoothingFocalLengthCoeff},
    };
    // The values as the writer spells them, nine digits after the point.
    const struct {
        float value;
        const char* written;
    } values[] = {
        {NaN, "nan"},
        {INF, "inf"},
        {-INF, "-inf"},
        {LARGEST, "3.402823466e+38"},
        {-LARGEST, "-3.402823466e+38"},
        {1e-45f, "1.401298464e-45"},
        {-0.0f, "-0.000000000e+00"},
        {0.5f, "5.000000000e-01"},
    };
    HostScene scene;
    for (auto const& setter : setters) {
        for (auto const& v : values) {
            SCOPED_TRACE(std::string(setter.name) + " " + v.written);
            wn_SolidWatch* h = scene.tracker();
            setter.set(h, 0.25f);
            const std::string before = stateOf(h);
            ASSERT_EQ(takeLastError(), NO_ERROR);

            // What the reader makes of the value where the setter's field is stored.
            wn_SolidWatch* read = scene.tracker();
            const bool readable =
                wn_SolidWatch_deserialize(read, replaced(before, "2.500000000e-01", v.written).c_str()) == 1;
            wn_SolidWatch_delete(read);
            takeLastError();

            setter.set(h, v.value);
            if (readable) {
                EXPECT_EQ(takeLastError(), NO_ERROR);
                EXPECT_EQ(std::signbit(setter.get(h)), std::signbit(v.value));
                EXPECT_EQ(setter.get(h), v.value);
                expectReadsBack(scene, h, {0});
            } else {
                EXPECT_EQ(takeLastError(), precondition(setter.name, "std::isfinite(value)"));
                EXPECT_EQ(setter.get(h), 0.25f);
                EXPECT_EQ(stateOf(h), before);
            }
            wn_SolidWatch_delete(h);
        }
    }
}

// A text the reader refuses is answered 0 as before, and the tracker is as new; why it was refused is
// the last error's text, with no error kind, so a host that checks the kind after each call still sees
// the answer. A text read leaves the text alone.
TEST(SolidWatchState, AnUnreadableTextIsAnsweredZeroWithItsReasonAndNoErrorKind)
{
    HostScene scene;
    wn_SolidWatch* h = scene.tracker();
    wn_SolidWatch_setKeyframe(h, 3, cubeInFront());
    wn_SolidWatch_setFocalLengthMode(h, wn_SolidWatchFocalLengthMode_STATIC_FOCAL_LENGTH);
    wn_SolidWatch_setStaticFocalLength(h, 1234.5f);
    const std::string state = stateOf(h);
    const std::string prefix = "The state text was not read: ";
    const struct {
        std::string text;
        std::string reason;
    } cases[] = {
        {replaced(state, "1.234500000e+03", "3.000000005e+38"), "a focal length of the results store does not project"},
        {replaced(state, " 6 0 0 0 0 0 0\n", " 5 0 0 0 0 0\n"), "fixed degrees of freedom must be six flags"},
        {"22 serialization::archive 19 0 0 7 nonsense", "unsupported version"}, // a later archive library's
        {"", "input stream error"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(wn_SolidWatch_deserialize(h, c.text.c_str()), 0);
        EXPECT_EQ(wn_getLastError(), wn_ErrorType_None);
        EXPECT_EQ(wn_getLastErrorMessage(), prefix + c.reason);
        EXPECT_EQ(wn_SolidWatch_keyframesCount(h), 0u);
    }
    wn_SolidWatch_setScale(h, 0);
    takeLastError();
    const std::string failure = wn_getLastErrorMessage();
    EXPECT_EQ(wn_SolidWatch_deserialize(h, state.c_str()), 1);
    EXPECT_EQ(wn_getLastErrorMessage(), failure);
    EXPECT_EQ(wn_SolidWatch_keyframesCount(h), 1u);
    wn_SolidWatch_delete(h);
}

// A set of ignored faces writes one text however it was built: added in any order, or read from a text
// (which adds its ids in the text's order). The text read back then writes itself again.
TEST(SolidWatchState, IgnoredFacesWriteOneTextWhateverOrderTheyCameIn)
{
    std::vector<size_t> many;
    for (size_t id = 0; id < 40; ++id)
        many.push_back(id * 7);
    const std::vector<size_t> sets[] = {{0, 1}, {4294967295u, 7, size_t{1} << 40, 3}, many};
    HostScene scene;
    for (std::vector<size_t> const& ids : sets) {
        SCOPED_TRACE(ids.size());
        // Each id on its own, so the tracker's set is built in exactly this order.
        const auto trackerIgnoring = [&](std::vector<size_t> const& order) {
            wn_SolidWatch* h = scene.tracker();
            for (const size_t id : order) {
                wn_hash_set_size_t* one = wn_hash_set_size_t_new();
                wn_hash_set_size_t_add(one, &id);
                wn_SolidWatch_addIgnoredFaces(h, one);
                wn_hash_set_size_t_delete(one);
            }
            return h;
        };
        wn_SolidWatch* ascending = trackerIgnoring(ids);
        wn_SolidWatch* descending = trackerIgnoring({ids.rbegin(), ids.rend()});
        ASSERT_EQ(wn_SolidWatch_ignoredFacesCount(descending), ids.size());
        const std::string text = stateOf(ascending);
        EXPECT_EQ(stateOf(descending), text);

        wn_SolidWatch* read = scene.tracker();
        ASSERT_EQ(wn_SolidWatch_deserialize(read, text.c_str()), 1);
        EXPECT_EQ(stateOf(read), text);
        wn_SolidWatch* readAgain = scene.tracker();
        ASSERT_EQ(wn_SolidWatch_deserialize(readAgain, stateOf(read).c_str()), 1);
        EXPECT_EQ(stateOf(readAgain), text);
        EXPECT_EQ(wn_SolidWatch_ignoredFacesCount(readAgain), ids.size());
        EXPECT_EQ(takeLastError(), NO_ERROR);
        for (wn_SolidWatch* h : {ascending, descending, read, readAgain})
            wn_SolidWatch_delete(h);
    }
}

// The unit cube is 1 wide: at a scale of 2.3e9 its corners reach 1.15e9, the most the tracker's
// arithmetic takes.
constexpr float SCALE_AT_REACH = 2.3e9f;

// A scale set while the host has no geometry cannot be checked then: it is taken, and the geometry is
// checked against it when it arrives. Every call that needs the scaled geometry then fails with the
// reason, nothing non-finite comes out, the text reads back, and a scale that fits brings the geometry.
TEST(SolidWatchScale, AScaleSetWithoutGeometryIsCheckedWhenTheGeometryArrives)
{
    for (const float scale : {3e38f, -LARGEST, 1e10f, std::nextafter(SCALE_AT_REACH, INF)}) {
        SCOPED_TRACE(scale);
        HostScene scene;
        wn_SolidWatch* h = scene.tracker();
        wn_SolidWatch_setKeyframe(h, 0, cubeInFront());
        scene.geo.key.reset();
        wn_SolidWatch_setScale(h, scale);
        EXPECT_EQ(takeLastError(), NO_ERROR);
        EXPECT_EQ(wn_SolidWatch_getScale(h), scale);
        EXPECT_EQ(wn_SolidWatch_geoVertices(h), nullptr);
        EXPECT_EQ(takeLastError().first, wn_ErrorType_AbsentGeo);

        scene.geo.key = 1;
        EXPECT_EQ(wn_SolidWatch_geoVertices(h), nullptr);
        EXPECT_EQ(takeLastError(), BEYOND_REACH);
        EXPECT_EQ(wn_SolidWatch_addPin(h, 0, IMAGE_CENTRE, nullptr), -1);
        EXPECT_EQ(takeLastError(), BEYOND_REACH);
        EXPECT_EQ(wn_SolidWatch_pinsCount(h), 0u);
        expectReadsBack(scene, h, {0});

        wn_SolidWatch_setScale(h, SCALE_AT_REACH);
        EXPECT_EQ(takeLastError(), NO_ERROR);
        const capi_test::Points points = capi_test::pointsOf(wn_SolidWatch_geoVertices(h));
        ASSERT_FALSE(points.empty());
        for (auto const& p : points)
            EXPECT_TRUE(std::abs(p[0]) == 1.15e9f && std::abs(p[1]) == 1.15e9f && std::abs(p[2]) == 1.15e9f);
        wn_SolidWatch_delete(h);
    }
}

// A host's geometry of points beyond the reach (a cube of side 1e10), or with a point that is not a number,
// is refused when it arrives, at any scale it does not fit, by every call that needs it; the tracker keeps
// what it has, and a scale that fits (or a geometry that does) brings it back.
TEST(SolidWatchScale, AGeometryThatArrivesBeyondTheReachFailsEveryCallThatNeedsItUntilAScaleFits)
{
    const struct {
        const char* name;
        std::function<wn_Geo*()> make;
        float fittingScale;
    } geometries[] = {
        {"cube of side 1e10", [] { return wn_geo_createCubeGeo(1, 1, 1, 1e10f, 1e10f, 1e10f); }, 0.2f},
        {"cube of side 2.300000256e9",
         [] {
             const float side = std::nextafter(SCALE_AT_REACH, INF);
             return wn_geo_createCubeGeo(1, 1, 1, side, side, side);
         },
         0.5f},
        {"a point that is not a number",
         [] {
             return capi_test::geoOf({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {NaN, 0, 0}}, {{0, 1, 2}});
         },
         0.0f},
    };
    for (auto const& g : geometries) {
        SCOPED_TRACE(g.name);
        HostScene scene;
        wn_SolidWatch* h = scene.tracker();
        wn_SolidWatch_setKeyframe(h, 0, cubeInFront());
        ASSERT_EQ(wn_SolidWatch_addPin(h, 0, IMAGE_CENTRE, nullptr), 1);
        const std::string before = stateOf(h);

        wn_Geo_delete(scene.geo.geometry);
        scene.geo.geometry = g.make();
        scene.geo.key = 2;
        EXPECT_EQ(wn_SolidWatch_geo(h), nullptr);
        EXPECT_EQ(takeLastError(), BEYOND_REACH);
        wn_SolidWatch_solveForCurrentPins(h, 0, 0);
        EXPECT_EQ(takeLastError(), BEYOND_REACH);
        wn_SolidWatch_centerGeo(h, 0);
        EXPECT_EQ(takeLastError(), BEYOND_REACH);
        EXPECT_EQ(wn_SolidWatch_trackFrame(h, 0, 1, nullptr), -1);
        EXPECT_EQ(takeLastError(), BEYOND_REACH);
        EXPECT_EQ(stateOf(h), before);
        expectReadsBack(scene, h, {0});

        if (g.fittingScale != 0.0f) {
            wn_SolidWatch_setScale(h, g.fittingScale);
            EXPECT_EQ(takeLastError(), NO_ERROR);
            wn_Geo* scaled = wn_SolidWatch_geo(h);
            EXPECT_NE(scaled, nullptr);
            wn_Geo_delete(scaled);
        }
        wn_Geo_delete(scene.geo.geometry);
        scene.geo.geometry = wn_geo_createCubeGeo(1, 1, 1, 1, 1, 1);
        scene.geo.key = 3;
        wn_SolidWatch_setScale(h, 1.0f);
        EXPECT_EQ(capi_test::pointsOf(wn_SolidWatch_geoVertices(h)).size(), 24u);
        EXPECT_EQ(takeLastError(), NO_ERROR);
        wn_SolidWatch_delete(h);
    }
}

wn_mat4x4 withElement(wn_mat4x4 m, int column, int row, float value)
{
    float elements[16];
    static_assert(sizeof(elements) == sizeof(m));
    std::memcpy(elements, &m, sizeof(m));
    elements[4 * column + row] = value;
    std::memcpy(&m, elements, sizeof(m));
    return m;
}

// Matrices a host hands in with an element that is not finite: each setter refuses them with its check
// after its own precondition, and the tracker is left as it was.
TEST(SolidWatchHostValues, MatricesThatAreNotFiniteAreRefusedWithTheSettersCheck)
{
    const wn_mat4x4 matrices[] = {withElement(cubeInFront(), 3, 2, NaN), withElement(cubeInFront(), 0, 0, INF),
                                  withElement(cubeInFront(), 1, 3, -INF)};
    const char* finiteModel = "every element of model is finite";
    const struct {
        LastError refusal;
        void (*call)(wn_SolidWatch*, wn_mat4x4);
    } setters[] = {
        {precondition("setKeyframe", 358, finiteModel),
         [](wn_SolidWatch* h, wn_mat4x4 m) { wn_SolidWatch_setKeyframe(h, 5, m); }},
        {precondition("setKeyframe", 367, finiteModel),
         [](wn_SolidWatch* h, wn_mat4x4 m) {
             wn_SolidWatch_setFocalLengthMode(h, wn_SolidWatchFocalLengthMode_ZOOM_FOCAL_LENGTH);
             wn_SolidWatch_setKeyframeWithFocalLength(h, 5, m, 36);
         }},
        {precondition("updateModelMat", 854, finiteModel),
         [](wn_SolidWatch* h, wn_mat4x4 m) { wn_SolidWatch_updateModelMat(h, 3, m); }},
        {precondition("setDefaultModelMat", finiteModel),
         [](wn_SolidWatch* h, wn_mat4x4 m) { wn_SolidWatch_setDefaultModelMat(h, m); }},
    };
    HostScene scene;
    for (auto const& setter : setters) {
        for (wn_mat4x4 const& m : matrices) {
            SCOPED_TRACE(setter.refusal.second);
            HostStorage host;
            wn_SolidWatch* h = scene.tracker(&host.callbacks);
            wn_SolidWatch_setKeyframe(h, 3, cubeInFront());
            const std::string before = stateOf(h);
            const auto models = host.models;
            setter.call(h, m);
            EXPECT_EQ(takeLastError(), setter.refusal);
            EXPECT_EQ(stateOf(h), before);
            ASSERT_EQ(host.models.size(), models.size());
            EXPECT_TRUE(finite(host.models.at(3)));
            EXPECT_TRUE(finite(host.defaultModel));
            EXPECT_TRUE(host.zooms.empty());
            wn_SolidWatch_delete(h);
        }
    }
}

// A surface point's place is its weights times its triangle's points under the frame's model: weights
// that are not finite, or that place it beyond the float range, fail each placing call with its check;
// ordinary ones place it where that sum puts it.
TEST(SolidWatchHostValues, SurfacePointsWhoseWeightsDoNotPlaceFinitelyAreRefused)
{
    HostScene scene;
    wn_SolidWatch* h = scene.tracker();
    wn_SolidWatch_setKeyframe(h, 0, cubeInFront());
    wn_SurfacePoint hit{};
    ASSERT_EQ(wn_SolidWatch_getSurfacePoint(h, 0, IMAGE_CENTRE, &hit), 1);
    const capi_test::Points points = capi_test::pointsOf(wn_SolidWatch_geoVertices(h));
    const char* placesFinitely = "the weights of the surface point and the point they give are finite";

    const wn_vec3 weightsCases[] = {
        {NaN, NaN, NaN}, {INF, 0, 0}, {3e38f, 3e38f, 3e38f}, {1e38f, 1e38f, -1e38f}, {0.2f, 0.3f, 0.5f}};
    for (wn_vec3 const& weights : weightsCases) {
        SCOPED_TRACE(std::to_string(weights.x) + " " + std::to_string(weights.y) + " " + std::to_string(weights.z));
        wn_SurfacePoint sp = hit;
        sp.barycentric = weights;
        // The independent sum, in double.
        double expected[3] = {0, 0, 0};
        const float w[3] = {weights.x, weights.y, weights.z};
        for (int corner = 0; corner < 3; ++corner)
            for (int axis = 0; axis < 3; ++axis)
                expected[axis] += double(w[corner]) * points[sp.pointIds[corner]][axis];
        const bool places = std::isfinite(weights.x) && std::isfinite(weights.y) && std::isfinite(weights.z) &&
            std::abs(expected[0]) < LARGEST && std::abs(expected[1]) < LARGEST && std::abs(expected[2]) < LARGEST;
        auto near = [](double value, double expectedValue) {
            return std::abs(value - expectedValue) <= 1e-5 * std::max(1.0, std::abs(expectedValue));
        };

        wn_vec3 placed{7, 7, 7};
        wn_mat4x4 oriented = capi_test::identityMat();
        wn_mat4x4 normalBased = capi_test::identityMat();
        const struct {
            const char* function;
            std::function<wn_bool()> call;
        } calls[] = {
            {"getPointFromSurface", [&] { return wn_SolidWatch_getPointFromSurface(h, 0, &sp, &placed); }},
            {"getModelOrientedPointFromSurface",
             [&] { return wn_SolidWatch_getModelOrientedPointFromSurface(h, 0, &sp, &oriented); }},
            {"getNormalBaseOrientedPointFromSurface",
             [&] { return wn_SolidWatch_getNormalBaseOrientedPointFromSurface(h, 0, &sp, &normalBased); }},
        };
        for (auto const& c : calls) {
            EXPECT_EQ(c.call(), places ? 1 : -1) << c.function;
            EXPECT_EQ(takeLastError(), places ? NO_ERROR : precondition(c.function, placesFinitely));
        }
        if (!places) {
            EXPECT_EQ(placed.x, 7.0f);
            continue;
        }
        EXPECT_TRUE(near(placed.x, expected[0]));
        EXPECT_TRUE(near(placed.y, expected[1]));
        EXPECT_TRUE(near(placed.z, expected[2] - 5));
        EXPECT_TRUE(near(oriented.cols[3].z, expected[2] - 5));
        EXPECT_TRUE(finite(normalBased));
    }
    wn_SolidWatch_delete(h);
}

// A host that answers a matrix or a focal length that is not finite makes the call that asked for it
// fail, naming the callback, instead of handing it on as a result.
TEST(SolidWatchHostValues, AnswersOfTheHostThatAreNotFiniteFailTheCall)
{
    const struct {
        const char* callback;
        const char* argument;
        int mode; // 0 CAMERA, 1 STATIC, 2 ZOOM
        std::function<void(HostScene&, HostStorage&)> spoil;
    } cases[] = {
        {"projection", "cameraInput", 0,
         [](HostScene& s, HostStorage&) { s.camera.projection = withElement(s.camera.projection, 0, 0, NaN); }},
        {"projection", "cameraInput", 1,
         [](HostScene& s, HostStorage&) { s.camera.projection = withElement(s.camera.projection, 2, 1, INF); }},
        {"view", "cameraInput", 0,
         [](HostScene& s, HostStorage&) { s.camera.view = withElement(s.camera.view, 3, 2, NaN); }},
        {"modelMatAt", "resultsStorage", 0,
         [](HostScene&, HostStorage& host) { host.models[0] = withElement(cubeInFront(), 3, 0, NaN); }},
        {"staticFocalLength", "resultsStorage", 1, [](HostScene&, HostStorage& host) { host.staticValue = NaN; }},
        {"zoomFocalLengthAt", "resultsStorage", 2, [](HostScene&, HostStorage& host) { host.zooms[0] = -INF; }},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.callback) + " in mode " + std::to_string(c.mode));
        HostScene scene;
        HostStorage host;
        wn_SolidWatch* h = scene.tracker(&host.callbacks);
        wn_SolidWatch_setKeyframe(h, 0, cubeInFront());
        wn_SolidWatch_setFocalLengthMode(h, static_cast<wn_SolidWatchFocalLengthMode>(c.mode));
        ASSERT_EQ(takeLastError(), NO_ERROR);
        c.spoil(scene, host);
        const LastError refused{wn_ErrorType_Uknown,
                                std::string("The callback '") + c.callback + "' of the argument '" + c.argument +
                                    "' answered a value that is not finite."};
        const std::string callback = c.callback;
        const bool model = callback == "modelMatAt";
        // The projection carries the camera's focal length, or the store's in STATIC and ZOOM mode.
        const bool projection =
            callback == "projection" || callback == "staticFocalLength" || callback == "zoomFocalLengthAt";
        const bool focal = (callback == "projection" && c.mode == 0) || callback == "staticFocalLength" ||
            callback == "zoomFocalLengthAt";

        if (model) {
            EXPECT_TRUE(finite(wn_SolidWatch_modelMat(h, 0)));
            EXPECT_EQ(takeLastError(), refused);
        }
        if (focal) {
            EXPECT_TRUE(std::isnan(wn_SolidWatch_getFocalLength(h, 0)));
            EXPECT_EQ(takeLastError(), refused);
        }
        EXPECT_TRUE(finite(wn_SolidWatch_projectionMat(h, 0)));
        EXPECT_EQ(takeLastError(), projection ? refused : NO_ERROR);
        // Picking needs the model, the view and the projection.
        EXPECT_EQ(wn_SolidWatch_getSurfacePoint(h, 0, IMAGE_CENTRE, nullptr), -1);
        EXPECT_EQ(takeLastError(), refused);
        wn_SolidWatch_delete(h);
    }
}

// A pin stands only on an image point within 1.15e9 pixels of the origin, where the solves take it
// finitely: beyond, or not a number, adding or moving it there fails with the operation's check and
// changes nothing. At the reach itself a solve gives a finite pose.
TEST(SolidWatchPins, ImagePointsBeyondTheReachAreRefused)
{
    const char* withinReach = "both coordinates of the image point are finite and within 1.15e9";
    const wn_vec2 refused[] = {{3e38f, 540}, {LARGEST, 540}, {960, -LARGEST},
                               {NaN, 540},   {960, INF},     {std::nextafter(1.15e9f, INF), 540}};
    HostScene scene;
    for (wn_vec2 const& point : refused) {
        SCOPED_TRACE(std::to_string(point.x) + ", " + std::to_string(point.y));
        wn_SolidWatch* h = scene.tracker();
        wn_SolidWatch_setKeyframe(h, 0, cubeInFront());
        ASSERT_EQ(wn_SolidWatch_addPin(h, 0, IMAGE_CENTRE, nullptr), 1);
        const std::string before = stateOf(h);
        EXPECT_EQ(wn_SolidWatch_addPin(h, 4, point, nullptr), -1);
        EXPECT_EQ(takeLastError(), precondition("addPin", withinReach));
        wn_SolidWatch_movePin(h, 0, 0, point);
        EXPECT_EQ(takeLastError(), precondition("movePin", 136, withinReach));
        EXPECT_EQ(stateOf(h), before);
        wn_SolidWatch_delete(h);
    }

    for (const wn_bool estimate : {0, 1}) {
        wn_SolidWatch* h = scene.tracker();
        wn_SolidWatch_setKeyframe(h, 0, cubeInFront());
        wn_SolidWatch_setFocalLengthMode(h, wn_SolidWatchFocalLengthMode_ZOOM_FOCAL_LENGTH);
        for (const wn_vec2 p : {wn_vec2{960, 540}, wn_vec2{1000, 560}, wn_vec2{920, 520}, wn_vec2{990, 500}})
            ASSERT_EQ(wn_SolidWatch_addPin(h, 0, p, nullptr), 1);
        wn_SolidWatch_movePin(h, 0, 0, {1.15e9f, -1.15e9f});
        wn_SolidWatch_movePin(h, 0, 1, {-1.15e9f, 1.15e9f});
        EXPECT_EQ(takeLastError(), NO_ERROR);
        wn_SolidWatch_solveForCurrentPins(h, 0, estimate);
        expectFiniteOrFailed("solveForCurrentPins", true);
        expectReadsBack(scene, h, {0});
        wn_SolidWatch_delete(h);
    }
}

// Posed with a scale of 1e10 in its model matrix (finite, but no rigid pose), the unit cube's triangles
// span 1e10 in the camera's space, and the weights of a hit are no longer finite: adding a pin, or
// asking for the surface point, fails and changes nothing.
TEST(SolidWatchPins, APickWhoseWeightsAreNotFiniteAddsNoPin)
{
    HostScene scene;
    wn_SolidWatch* h = scene.tracker();
    wn_SolidWatch_setKeyframe(
        h, 0,
        toC(glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, -5e10f)) * glm::scale(glm::mat4(1.0f), glm::vec3(1e10f))));
    const std::string before = stateOf(h);
    wn_Pin pin{};
    pin.enabled = 42;
    EXPECT_EQ(wn_SolidWatch_addPin(h, 3, IMAGE_CENTRE, &pin), -1);
    EXPECT_EQ(takeLastError(), precondition("addPin", "the surface point under the image point is finite"));
    EXPECT_EQ(pin.enabled, 42);
    EXPECT_EQ(wn_SolidWatch_isKeyAt(h, 3), 0);
    EXPECT_EQ(stateOf(h), before);
    wn_SurfacePoint point{};
    EXPECT_EQ(wn_SolidWatch_getSurfacePoint(h, 0, IMAGE_CENTRE, &point), -1);
    EXPECT_EQ(takeLastError(), precondition("getSurfacePoint", "the surface point under the image point is finite"));
    wn_SolidWatch_delete(h);
}

// A pin whose surface point the keyframe's pose puts on the camera's plane projects to no finite place:
// fixing the pins there fails and keeps them following the model, and reading them fails.
TEST(SolidWatchPins, PinsThatProjectToNoFinitePlaceAreNotFixedNorRead)
{
    HostScene scene;
    wn_SolidWatch* h = scene.tracker();
    wn_SolidWatch_setKeyframe(h, 0, cubeInFront());
    ASSERT_EQ(wn_SolidWatch_addPin(h, 0, IMAGE_CENTRE, nullptr), 1); // on the front face, z = 0.5 in the model
    wn_SolidWatch_setKeyframe(h, 8, translationMat(0, 0, -0.5f));
    const std::string before = stateOf(h);

    wn_SolidWatch_fixatePins(h, 8);
    EXPECT_EQ(takeLastError(), precondition("fixatePins", 1044, "every projected pin position is finite"));
    EXPECT_EQ(stateOf(h), before);
    EXPECT_EQ(wn_SolidWatch_projectedPins(h, 8), nullptr);
    EXPECT_EQ(takeLastError(), precondition("projectedPins", "every projected pin position is finite"));
    EXPECT_EQ(wn_SolidWatch_pin(h, 8, 0, nullptr), -1);
    EXPECT_EQ(takeLastError(), precondition("pin", "every projected pin position is finite"));
    expectReadsBack(scene, h, {0, 8});
    wn_SolidWatch_delete(h);
}

// A state text keeps its pins as written, so one may hold a pin far beyond the reach: a solve that cannot
// take it finitely fails with its check and writes nothing. So does a re-posing for a new focal length
// of a frame whose pose puts a pin on the camera's plane. The text afterwards is the text before.
TEST(SolidWatchSolve, ASolveOrReposingThatWouldLeaveTheFloatRangeFailsAndChangesNothing)
{
    const LastError solveRefused = precondition("solveForCurrentPins", 601, "the solved model matrix is finite");
    HostScene scene;
    wn_SolidWatch* h = scene.tracker();
    wn_SolidWatch_setKeyframe(h, 0, cubeInFront());
    ASSERT_EQ(wn_SolidWatch_addPin(h, 0, IMAGE_CENTRE, nullptr), 1);
    wn_SolidWatch_movePin(h, 0, 0, {1234.5f, 540});
    const std::string written = stateOf(h);
    wn_SolidWatch_delete(h);

    for (const char* far : {"3.000000005e+38", "3.402823466e+38", "-3.402823466e+38"}) {
        for (const wn_bool estimate : {0, 1}) { // with one pin the estimating solve holds the focal length
            SCOPED_TRACE(std::string(far) + (estimate ? " estimating" : ""));
            wn_SolidWatch* read = scene.tracker();
            ASSERT_EQ(wn_SolidWatch_deserialize(read, replaced(written, "1.234500000e+03", far).c_str()), 1);
            wn_SolidWatch_setFocalLengthMode(read, wn_SolidWatchFocalLengthMode_ZOOM_FOCAL_LENGTH);
            const std::string before = stateOf(read);
            wn_SolidWatch_solveForCurrentPins(read, 0, estimate);
            EXPECT_EQ(takeLastError(), solveRefused);
            EXPECT_EQ(stateOf(read), before);
            expectFiniteReadOuts(read, {0});
            wn_SolidWatch_delete(read);
        }
    }

    wn_SolidWatch* onPlane = scene.tracker();
    wn_SolidWatch_setKeyframe(onPlane, 0, cubeInFront());
    ASSERT_EQ(wn_SolidWatch_addPin(onPlane, 0, IMAGE_CENTRE, nullptr), 1); // at z = 0.5 in the model
    wn_SolidWatch_setKeyframe(onPlane, 2, translationMat(0, 0, -0.5f));
    wn_SolidWatch_setKeyframe(onPlane, 4, translationMat(0, 0.2f, -6));
    wn_SolidWatch_setFocalLengthMode(onPlane, wn_SolidWatchFocalLengthMode_STATIC_FOCAL_LENGTH);
    const std::string before = stateOf(onPlane);
    wn_SolidWatch_recalculateModelForNewFocalLength(onPlane, 1000, 1200, 1, 0);
    EXPECT_EQ(takeLastError(),
              precondition("recalculateModelForNewFocalLength", 945, "every re-posed model matrix is finite"));
    EXPECT_EQ(stateOf(onPlane), before) << "no frame re-posed, the static focal length kept";
    wn_SolidWatch_delete(onPlane);
}

// Sequences of public calls, ordinary and extreme, after each of which the tracker's text reads back
// into the same state, and every read-out is finite or fails with a text.
TEST(SolidWatchState, SequencesOfCallsReadBackIntoTheSameStateWithFiniteReadOuts)
{
    const struct {
        const char* name;
        std::function<void(HostScene&, wn_SolidWatch*)> calls;
    } sequences[] = {
        {"ordinary edits",
         [](HostScene&, wn_SolidWatch* h) {
             wn_SolidWatch_setKeyframe(h, 3, cubeInFront());
             wn_SolidWatch_setKeyframe(h, 8, translationMat(0.2f, 0, -5));
             wn_SolidWatch_addPin(h, 3, IMAGE_CENTRE, nullptr);
             wn_SolidWatch_setScale(h, 1.5f);
             wn_SolidWatch_setSmoothingDepthCoeff(h, 0.25f);
             wn_SolidWatch_setAutoNearAndFar(h, 1);
             wn_SolidWatch_solveForCurrentPins(h, 3, 0);
         }},
        {"values that are not finite, all refused",
         [](HostScene&, wn_SolidWatch* h) {
             wn_SolidWatch_setKeyframe(h, 3, cubeInFront());
             wn_SolidWatch_addPin(h, 3, IMAGE_CENTRE, nullptr);
             wn_SolidWatch_setSmoothingDepthCoeff(h, NaN);
             wn_SolidWatch_setSmoothingXYTranslationsCoeff(h, INF);
             wn_SolidWatch_setSmoothingRotationsCoeff(h, -INF);
             wn_SolidWatch_setSmoothingFocalLengthCoeff(h, NaN);
             wn_SolidWatch_setKeyframe(h, 5, withElement(cubeInFront(), 3, 2, NaN));
             wn_SolidWatch_updateModelMat(h, 3, withElement(cubeInFront(), 0, 0, INF));
             wn_SolidWatch_setDefaultModelMat(h, withElement(cubeInFront(), 2, 2, NaN));
             wn_SolidWatch_movePin(h, 3, 0, {NaN, 3e38f});
         }},
        {"smoothing at the float range's ends",
         [](HostScene&, wn_SolidWatch* h) {
             wn_SolidWatch_setSmoothingDepthCoeff(h, LARGEST);
             wn_SolidWatch_setSmoothingXYTranslationsCoeff(h, -LARGEST);
             wn_SolidWatch_setSmoothingRotationsCoeff(h, 1e-45f);
             wn_SolidWatch_setSmoothingFocalLengthCoeff(h, -0.0f);
         }},
        {"a scale at the reach, repositioned and centred",
         [](HostScene&, wn_SolidWatch* h) {
             wn_SolidWatch_setKeyframe(h, 0, cubeInFront());
             wn_SolidWatch_setAutoNearAndFar(h, 1);
             wn_SolidWatch_setScaleWithReposition(h, SCALE_AT_REACH);
             wn_SolidWatch_addPin(h, 0, IMAGE_CENTRE, nullptr);
             wn_SolidWatch_centerGeo(h, 0);
             wn_SolidWatch_solveForCurrentPins(h, 0, 0);
         }},
        {"a scale of 3e38 set without geometry, then a cube of side 4",
         [](HostScene& s, wn_SolidWatch* h) {
             wn_SolidWatch_setKeyframe(h, 0, cubeInFront());
             s.geo.key.reset();
             wn_SolidWatch_setScale(h, 3e38f);
             wn_Geo_delete(s.geo.geometry);
             s.geo.geometry = wn_geo_createCubeGeo(1, 1, 1, 4, 4, 4);
             s.geo.key = 2;
         }},
        {"a geometry of side 1e38 after a scale of 4",
         [](HostScene& s, wn_SolidWatch* h) {
             wn_SolidWatch_setKeyframe(h, 0, cubeInFront());
             wn_SolidWatch_setScale(h, 4.0f);
             wn_Geo_delete(s.geo.geometry);
             s.geo.geometry = wn_geo_createCubeGeo(1, 1, 1, 1e38f, 1e38f, 1e38f);
             s.geo.key = 7;
         }},
        {"pins at the reach, solved with focal lengths",
         [](HostScene&, wn_SolidWatch* h) {
             wn_SolidWatch_setKeyframe(h, 0, cubeInFront());
             wn_SolidWatch_setFocalLengthMode(h, wn_SolidWatchFocalLengthMode_STATIC_FOCAL_LENGTH);
             for (const wn_vec2 p : {wn_vec2{960, 540}, wn_vec2{1000, 560}, wn_vec2{920, 520}, wn_vec2{990, 500}})
                 wn_SolidWatch_addPin(h, 0, p, nullptr);
             wn_SolidWatch_movePin(h, 0, 2, {-1.15e9f, -1.15e9f});
             wn_SolidWatch_solveForCurrentPins(h, 0, 1);
             wn_SolidWatch_recalculateModelForNewFocalLength(h, wn_SolidWatch_getFocalLength(h, 0), 2000, 1, 0);
         }},
        {"a keyframe far away and one on the camera's plane",
         [](HostScene&, wn_SolidWatch* h) {
             wn_SolidWatch_setKeyframe(h, 0, cubeInFront());
             wn_SolidWatch_addPin(h, 0, IMAGE_CENTRE, nullptr);
             wn_SolidWatch_setKeyframe(h, 5, translationMat(0, 0, -1e30f));
             wn_SolidWatch_setKeyframe(h, 8, translationMat(0, 0, -0.5f));
             wn_SolidWatch_setAutoNearAndFar(h, 1);
             wn_SolidWatch_fixatePins(h, 5);
             wn_SolidWatch_solveForCurrentPins(h, 5, 0);
         }},
    };
    for (auto const& sequence : sequences) {
        SCOPED_TRACE(sequence.name);
        HostScene scene;
        wn_SolidWatch* h = scene.tracker();
        sequence.calls(scene, h);
        takeLastError();
        expectReadsBack(scene, h, {0, 3, 5, 8, 12});
        wn_SolidWatch_delete(h);
    }
}

} // namespace
