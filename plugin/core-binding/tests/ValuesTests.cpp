// Value records, plain C-value conversions, C vectors built for the core and frame lists copied from it.
#include "corvane/wn.h"
#include "corvane/wn/CVectors.h"
#include "corvane/wn/Errors.h"
#include "corvane/wn/Values.h"
#include "testsupport/FailureText.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_set>

namespace {

using namespace corvane::wn;
using testsupport::failureText;

// Each of the 16 entries holds its own storage index, so a[i] == i reveals any reordering.
math::Mat4F countingMatrix()
{
    math::Mat4F m;
    for (std::size_t i = 0; i < 16; ++i) {
        m.a[i] = static_cast<float>(i);
    }
    return m;
}

TEST(ValueRecordTest, TextsNameEveryFieldInOrder)
{
    // Fields appear by name in declaration order; floats and doubles print with at least one
    // decimal, as in 2.0.
    EXPECT_EQ(Version({1, 2, 3}).toString(), "Version(major=1, minor=2, patch=3)");
    EXPECT_EQ(Pin({true, {1.5f, 2.0f}}).toString(), "Pin(enabled=true, imgPos=Vec2F(a=[1.5, 2.0]))");
    EXPECT_EQ(ProjectedPin({false, {1, 2}, {3, 4}}).toString(),
              "ProjectedPin(enabled=false, imgPos=Vec2F(a=[1.0, 2.0]), surfacePoint=Vec2F(a=[3.0, 4.0]))");
    EXPECT_EQ(TrackframesRange({utils::Frame{5}, utils::Frame{9}}).toString(),
              "TrackframesRange(from=Frame(frame=5), to=Frame(frame=9))");
    EXPECT_EQ(DefaultSizes({0.75, 1.0, 0.5}).toString(), "DefaultSizes(width=0.75, height=1.0, depth=0.5)");
    EXPECT_EQ(TrackAnimation({{utils::Frame{1}, utils::Frame{2}}, {math::Mat4F::IDENTITY}}).toString(),
              "TrackAnimation(keyframes=[Frame(frame=1), Frame(frame=2)], modelMats=[Mat4F(a=[1.0, 0.0, 0.0, 0.0, "
              "0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0])])");
    EXPECT_EQ(TrackAnimation().toString(), "TrackAnimation(keyframes=[], modelMats=[])");
    // A SurfacePoint prints the C type's name, not its contents.
    EXPECT_EQ(SurfacePoint().toString(), "SurfacePoint(surfacePoint=wn_SurfacePoint)");
}

TEST(ValueRecordTest, HashesCombineTheFieldsThirtyOneBased)
{
    // Starting from the first field, (1 * 31 + 2) * 31 + 3 = 33 * 31 + 3 = 1026.
    EXPECT_EQ(Version({1, 2, 3}).hashCode(), (1 * 31 + 2) * 31 + 3);
    EXPECT_EQ(TrackframesRange({utils::Frame{5}, utils::Frame{9}}).hashCode(), 5 * 31 + 9);
    const math::Vec2F position{1.5f, 2.0f};
    // true enters the hash as 1231 and false as 1237, each combined with the position's hash
    // through hashStep.
    EXPECT_EQ(Pin({true, position}).hashCode(), utils::hashStep(1231, position.hashCode()));
    EXPECT_EQ(Pin({false, position}).hashCode(), utils::hashStep(1237, position.hashCode()));
    // A frame list's hash starts at 1: (31 + 1) * 31 + 2 = 994. The empty matrix list hashes to 1,
    // so the whole is 994 * 31 + 1.
    const std::int32_t framesHash = (31 + 1) * 31 + 2;
    EXPECT_EQ(TrackAnimation({{utils::Frame{1}, utils::Frame{2}}, {}}).hashCode(), framesHash * 31 + 1);
    // 1.0 is 0x3FF0000000000000: the halves XOR-ed give 0x3FF00000.
    EXPECT_EQ(DefaultSizes({0.0, 1.0, 0.0}).hashCode(), utils::hashStep(utils::hashStep(0, 0x3FF00000), 0));
}

TEST(ValueRecordTest, EqualityIsFieldByField)
{
    EXPECT_EQ(Version({1, 2, 3}), Version({1, 2, 3}));
    EXPECT_NE(Version({1, 2, 3}), Version({1, 3, 2}));
    EXPECT_NE(Pin({true, {1, 2}}), Pin({false, {1, 2}}));
    // NaN equals NaN while 0.0 differs from -0.0, so doubles are compared by bits, not with ==.
    EXPECT_EQ(DefaultSizes({NAN, 1, 2}), DefaultSizes({NAN, 1, 2}));
    EXPECT_NE(DefaultSizes({0.0, 1, 2}), DefaultSizes({-0.0, 1, 2}));
    EXPECT_NE(TrackAnimation({{utils::Frame{1}}, {}}), TrackAnimation({{}, {}}));
    // The duplicate {1, 2, 3} collapses, leaving two versions.
    const std::unordered_set<Version> versions{{1, 2, 3}, {1, 2, 3}, {2, 0, 0}};
    EXPECT_EQ(versions.size(), 2u);
}

TEST(ValueRecordTest, SurfacePointsCompareAndHashTheBytesOfTheCValue)
{
    // Three floats and three ints make the 24 bytes the hash runs over.
    const wn_SurfacePoint value{{0.25f, 0.5f, 0.25f}, {4, 5, 6}};
    SurfacePoint a{value};
    SurfacePoint b{value};
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hashCode(), b.hashCode());

    // 1, then 31 * h + each of the 24 bytes 00 00 80 3E 00 00 00 3F 00 00 80 3E 04 00 00 00 05 00 00 00
    // 06 00 00 00 as a signed number (0x80 counts as -128), with 32-bit wrap-around.
    EXPECT_EQ(a.hashCode(), 590481613);

    // Changing one id changes the bytes, and with them equality.
    b.surfacePoint.pointIds[2] = 7;
    EXPECT_NE(a, b);
    // After the copy, the sign of barycentric x is the only difference.
    b = a;
    b.surfacePoint.barycentric.x = -0.0f;
    a.surfacePoint.barycentric.x = 0.0f;
    EXPECT_NE(a, b) << "bytes, not float values, are compared";
}

TEST(ConversionTest, MatricesCrossUnchangedAndColumnByColumn)
{
    // a[0] to a[3] land in cols[0], so the storage order is column-major.
    const wn_mat4x4 c = toWnMat4(countingMatrix());
    EXPECT_EQ(c.cols[0].x, 0);
    EXPECT_EQ(c.cols[0].y, 1);
    EXPECT_EQ(c.cols[0].z, 2);
    EXPECT_EQ(c.cols[0].w, 3);
    EXPECT_EQ(c.cols[3].x, 12);
    EXPECT_EQ(c.cols[3].y, 13);
    EXPECT_EQ(c.cols[3].z, 14);
    EXPECT_EQ(c.cols[3].w, 15);

    // Round trips keep every bit, NaN payloads and negative zero included.
    math::Mat4F odd = countingMatrix();
    odd.a[1] = -0.0f;
    // bit_cast builds a NaN with payload bits that a float round trip through arithmetic could
    // lose.
    odd.a[6] = std::bit_cast<float>(0x7FC01234u);
    odd.a[11] = std::numeric_limits<float>::denorm_min();
    odd.a[15] = -std::numeric_limits<float>::infinity();
    const math::Mat4F back = toMat4F(toWnMat4(odd));
    EXPECT_EQ(std::memcmp(back.a.data(), odd.a.data(), sizeof odd.a), 0);

    // A translation given row by row ends up with 4, 5 and 6 in cols[3].
    const math::Mat4F translation = math::Mat4F::fromRowMajorArgs(1, 0, 0, 4, 0, 1, 0, 5, 0, 0, 1, 6, 0, 0, 0, 1);
    const wn_mat4x4 t = toWnMat4(translation);
    EXPECT_EQ((std::array{t.cols[3].x, t.cols[3].y, t.cols[3].z}), (std::array{4.0f, 5.0f, 6.0f}));
}

TEST(ConversionTest, VectorsAndVersionsKeepTheirComponentOrder)
{
    const wn_vec2 v2 = toWnVec2({1, 2});
    EXPECT_EQ(v2.x, 1);
    EXPECT_EQ(v2.y, 2);
    const wn_vec3 v3 = toWnVec3({1, 2, 3});
    EXPECT_EQ(toVec3F(v3), math::Vec3F(1, 2, 3));
    EXPECT_EQ(toVec2F(v2), math::Vec2F(1, 2));
    const wn_Version version = toWn(Version{4, 5, 6});
    EXPECT_EQ(version.major, 4);
    EXPECT_EQ(version.minor, 5);
    EXPECT_EQ(version.patch, 6);
    // The C pin puts its flag last, while the record puts enabled first; flag 1 becomes true.
    EXPECT_EQ(toProjectedPin(wn_ProjectedPin{{1, 2}, {3, 4}, 1}), ProjectedPin({true, {1, 2}, {3, 4}}));
}

TEST(ConversionTest, OptionalCountsNeedTheFlagOne)
{
    // A value of 0 with flag 1 is present; flags 2 and -1 count as absent, not as errors.
    EXPECT_EQ(toULong({1, 0}), std::optional<std::uint64_t>(0));
    EXPECT_EQ(toULong({1, 7}), std::optional<std::uint64_t>(7));
    EXPECT_EQ(toULong({0, 7}), std::nullopt);
    EXPECT_EQ(toULong({2, 7}), std::nullopt);
    EXPECT_EQ(toULong({-1, 7}), std::nullopt);
}

TEST(ConversionTest, OnlyZeroAndOneAreBooleans)
{
    // Anything but 0 or 1 throws IllegalStateException with "Invalid wn_bool value.".
    EXPECT_FALSE(toBoolean(0));
    EXPECT_TRUE(toBoolean(1));
    for (const int value : {-1, 2, 255}) {
        EXPECT_THROW(toBoolean(value), utils::IllegalStateException) << value;
        EXPECT_EQ(failureText([&] { toBoolean(value); }), "Invalid wn_bool value.") << value;
    }
    // The pin's enabled flag follows the same rule, so -1 throws.
    EXPECT_THROW(toProjectedPin(wn_ProjectedPin{{1, 2}, {3, 4}, -1}), utils::IllegalStateException);
}

TEST(ConversionTest, CoreStringsAreCopiedAndDeleted)
{
    // A null handle throws instead of yielding an empty string.
    EXPECT_THROW(takeWnString(nullptr), utils::NullReferenceException);
    // A string of the core's: the head primitive has no face data here, so it comes from the data path.
    wn_string* text = toCorvaneCException(wn_utils_getCurrentDataPath());
    ASSERT_NE(text, nullptr);
    // The text is read before takeWnString, which deletes the handle.
    const std::string expected = wn_string_c_str(text);
    EXPECT_EQ(takeWnString(text), expected);
    // The string is gone: the core no longer knows the handle.
    wn_string_c_str(text);
    // The argument-less check turns the error left by the call above into UknownExcpetion.
    EXPECT_THROW(toCorvaneCException(), UknownExcpetion);
}

// The size the core reports for a handle, or none once the handle was deleted.
template <class Vector>
std::optional<std::size_t> sizeOrGone(std::size_t (*size)(const Vector*) noexcept, const Vector* vector)
{
    // A deleted handle makes the size call leave an error, which is how "gone" is told apart from
    // a real size.
    const std::size_t n = size(vector);
    if (wn_getLastError() != wn_ErrorType_None) {
        return std::nullopt;
    }
    return n;
}

TEST(CVectorTest, BuildersFillInOrderAndTheLifetimeDeletesOnce)
{
    utils::LifetimeDefinition definition;
    const auto& lifetime = definition.lifetime();
    // Every vector is registered on the same lifetime, to be deleted when it ends.
    wn_vector_wn_bool* flags = toVectorWnBoolPointer({true, false, true}, lifetime);
    wn_vector_wn_frame_t* frames = toVectorWnFramePointer({utils::Frame{7}, utils::Frame{-3}}, lifetime);
    wn_vector_wn_mat4x4* matrices = toVectorWnMat4Pointer({countingMatrix(), math::Mat4F::IDENTITY}, lifetime);
    // An empty input still makes a real vector of size 0, which the lifetime also deletes.
    wn_vector_wn_bool* noFlags = toVectorWnBoolPointer({}, lifetime);

    ASSERT_EQ(sizeOrGone(wn_vector_wn_bool_size, flags), 3u);
    const wn_bool* flagData = wn_vector_wn_bool_dataArray(flags);
    EXPECT_EQ((std::vector<wn_bool>(flagData, flagData + 3)), (std::vector<wn_bool>{1, 0, 1}));
    ASSERT_EQ(sizeOrGone(wn_vector_wn_frame_t_size, frames), 2u);
    const wn_frame_t* frameData = wn_vector_wn_frame_t_dataArray(frames);
    EXPECT_EQ((std::vector<wn_frame_t>(frameData, frameData + 2)), (std::vector<wn_frame_t>{7, -3}));
    ASSERT_EQ(sizeOrGone(wn_vector_wn_mat4x4_size, matrices), 2u);
    EXPECT_EQ(toMat4F(wn_vector_wn_mat4x4_dataArray(matrices)[0]), countingMatrix());
    EXPECT_EQ(toMat4F(wn_vector_wn_mat4x4_dataArray(matrices)[1]), math::Mat4F::IDENTITY);
    EXPECT_EQ(sizeOrGone(wn_vector_wn_bool_size, noFlags), 0u);

    // A second deletion would be reported by the core and raised by the release's check.
    EXPECT_NO_THROW(definition.terminate());
    // All four handles, the empty one included, are unknown to the core after the single
    // termination.
    EXPECT_EQ(sizeOrGone(wn_vector_wn_bool_size, flags), std::nullopt);
    EXPECT_EQ(sizeOrGone(wn_vector_wn_frame_t_size, frames), std::nullopt);
    EXPECT_EQ(sizeOrGone(wn_vector_wn_mat4x4_size, matrices), std::nullopt);
    EXPECT_EQ(sizeOrGone(wn_vector_wn_bool_size, noFlags), std::nullopt);
}

TEST(CVectorTest, AFailureSurfacingAtCreationLeavesNoVectorBehind)
{
    utils::LifetimeDefinition definition;
    // The null handle leaves an error unread. The builder raises it before registering anything,
    // so termination has nothing to delete.
    wn_Geo_meshesCount(nullptr); // an unread failure, raised by the builder's first check
    EXPECT_THROW(toVectorWnBoolPointer({true}, definition.lifetime()), UknownExcpetion);
    EXPECT_NO_THROW(definition.terminate());
}

TEST(CVectorTest, ATerminatedLifetimeRefusesTheVector)
{
    utils::LifetimeDefinition definition;
    // Ended before use, the lifetime refuses new work, and the builder fails with that message.
    definition.terminate();
    EXPECT_EQ(failureText([&] { toVectorWnFramePointer({utils::Frame{1}}, definition.lifetime()); }),
              "Can't defer on terminated lifetime.");
}

// Builds a vector the core owns by pushing values one by one, for the list builder to take over.
wn_vector_wn_frame_t* coreFrameVector(std::vector<wn_frame_t> values)
{
    wn_vector_wn_frame_t* vector = wn_vector_wn_frame_t_new();
    for (const wn_frame_t value : values) {
        wn_vector_wn_frame_t_pushBack(vector, value);
    }
    return vector;
}

TEST(FrameListTest, FramesAreCopiedInOrderAndTheVectorDeletedOnce)
{
    wn_vector_wn_frame_t* vector = coreFrameVector({7, 3, 9});
    // The builder copies the frames in order and then deletes the vector it was given.
    const FrameList list = buildFrameListFromPointer(vector);
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list.toVector(), (std::vector<utils::Frame>{{7}, {3}, {9}}));
    EXPECT_EQ(list.get(2), utils::Frame{9});
    EXPECT_EQ(sizeOrGone(wn_vector_wn_frame_t_size, vector), std::nullopt);

    wn_vector_wn_frame_t* empty = coreFrameVector({});
    const FrameList none = buildFrameListFromPointer(empty);
    EXPECT_EQ(none.size(), 0);
    EXPECT_TRUE(none.isEmpty());
    // An empty vector is deleted too.
    EXPECT_EQ(sizeOrGone(wn_vector_wn_frame_t_size, empty), std::nullopt);
}

TEST(FrameListTest, AFailingReadStillDeletesTheVector)
{
    wn_vector_wn_frame_t* vector = coreFrameVector({1, 2});
    // Even when the read throws, the vector is deleted.
    wn_Geo_meshesCount(nullptr); // an unread failure, raised by the first check
    EXPECT_THROW(buildFrameListFromPointer(vector), UknownExcpetion);
    EXPECT_EQ(sizeOrGone(wn_vector_wn_frame_t_size, vector), std::nullopt);
}

TEST(FrameListTest, IndicesOutsideTheListAreIndexErrors)
{
    // Valid indices run from 0 to size - 1; -1, 2 and 100 are all outside.
    const FrameList list({4, 5});
    EXPECT_EQ(list.get(0), utils::Frame{4});
    for (const int index : {-1, 2, 100}) {
        EXPECT_THROW(list.get(index), utils::IndexOutOfBoundsException) << index;
    }
}

} // namespace
