// Strings, vectors, the integer set, images and the mutex, and the conversions of C values.
#include "corvane/wn.h"

#include "frame/Conversions.h"
#include "support/LastError.h"
#include "values/ValueHandles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

namespace {

using capi_test::LastError;
using capi_test::NO_ERROR;
using capi_test::takeLastError;

// Exact componentwise equality; the tests compare values that are stored and read back unchanged,
// so no tolerance is used.
bool operator==(wn_vec3 a, wn_vec3 b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

TEST(Vectors, ANewVectorHasNoStorageUntilReserveAllocatesIt)
{
    // A fresh vector has size 0 and no storage, so its data pointer is null.
    wn_vector_wn_frame_t* frames = wn_vector_wn_frame_t_new();
    EXPECT_EQ(wn_vector_wn_frame_t_size(frames), 0u);
    EXPECT_EQ(wn_vector_wn_frame_t_dataArray(frames), nullptr);
    // Reserving makes room for ten elements without changing the size.
    wn_vector_wn_frame_t_reserve(frames, 10);
    EXPECT_EQ(wn_vector_wn_frame_t_size(frames), 0u);
    const wn_frame_t* storage = wn_vector_wn_frame_t_dataArray(frames);
    EXPECT_NE(storage, nullptr);
    for (int i = 0; i < 10; ++i)
        wn_vector_wn_frame_t_pushBack(frames, i);
    // The address taken after reserve is unchanged after ten pushes, so none of them reallocated.
    EXPECT_EQ(wn_vector_wn_frame_t_dataArray(frames), storage) << "ten elements fit without growing";
    EXPECT_EQ(takeLastError(), NO_ERROR);
    wn_vector_wn_frame_t_delete(frames);
}

TEST(Vectors, PushedElementsStayInOrderAcrossGrowth)
{
    wn_vector_wn_vec3* points = wn_vector_wn_vec3_new();
    // Five pushes with no reserve, so the storage may grow along the way, yet element i must still
    // be (i, 2i, -1).
    for (int i = 0; i < 5; ++i)
        wn_vector_wn_vec3_pushBack(points, {float(i), float(2 * i), -1.0f});
    ASSERT_EQ(wn_vector_wn_vec3_size(points), 5u);
    const wn_vec3* data = wn_vector_wn_vec3_dataArray(points);
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(data[i] == (wn_vec3{float(i), float(2 * i), -1.0f})) << i;
        // at returns a pointer into the same storage as dataArray, so element i sits at data + i.
        EXPECT_EQ(wn_vector_wn_vec3_at(points, static_cast<size_t>(i)), data + i);
    }
    // Writing through that pointer changes the vector itself, as the re-read of the data array
    // shows.
    wn_vector_wn_vec3_at(points, 4)->z = 7.0f;
    EXPECT_EQ(wn_vector_wn_vec3_dataArray(points)[4].z, 7.0f);
    wn_vector_wn_vec3_delete(points);
}

TEST(Vectors, ReservingMoreThanTheLargestCountFailsAndKeepsTheVector)
{
    wn_vector_wn_mat4x4* matrices = wn_vector_wn_mat4x4_new();
    wn_mat4x4 m{};
    m.cols[3].x = 5.0f;
    wn_vector_wn_mat4x4_pushBack(matrices, m);
    wn_vector_wn_mat4x4_pushBack(matrices, m);
    const wn_mat4x4* before = wn_vector_wn_mat4x4_dataArray(matrices);

    // SIZE_MAX matrices exceed the largest count the vector can hold; the library's length error
    // surfaces as an unknown error carrying its text.
    wn_vector_wn_mat4x4_reserve(matrices, SIZE_MAX);
    EXPECT_EQ(takeLastError(), LastError(wn_ErrorType_Uknown, "vector::reserve"));
    // The failed reserve leaves the size, the storage address and the contents as they were.
    EXPECT_EQ(wn_vector_wn_mat4x4_size(matrices), 2u);
    EXPECT_EQ(wn_vector_wn_mat4x4_dataArray(matrices), before);
    EXPECT_EQ(wn_vector_wn_mat4x4_at(matrices, 1)->cols[3].x, 5.0f);
    wn_vector_wn_mat4x4_delete(matrices);
}

TEST(Strings, TextStaysReadableUntilDeleted)
{
    // The variable is removed before the text is read, so the returned string must hold its own
    // copy of the path.
    setenv("CORVANE_DATA_PATH", "/data/of/the/test", 1);
    wn_string* text = wn_utils_getCurrentDataPath();
    unsetenv("CORVANE_DATA_PATH");
    EXPECT_STREQ(wn_string_c_str(text), "/data/of/the/test");
    // c_str gives the same pointer on each call while the string lives.
    EXPECT_EQ(wn_string_c_str(text), wn_string_c_str(text));
    wn_string_delete(text);
    EXPECT_EQ(takeLastError(), NO_ERROR);
}

// The set's values in iteration order, read as a host does; the iterator must come back each time.
std::vector<size_t> readSet(const wn_hash_set_size_t* set)
{
    std::vector<size_t> values;
    wn_hash_set_iterator_size_t* it = wn_hash_set_size_t_begin(set);
    // The loop runs size() times rather than testing for an end, so an empty set reads nothing,
    // and the last next_to moves onto the end without a read there.
    for (size_t i = 0, n = wn_hash_set_size_t_size(set); i < n; ++i) {
        values.push_back(wn_hash_set_iterator_size_t_get_value(it));
        // next_to moves the iterator in place and returns the same handle, so a host can keep one
        // pointer for the whole walk.
        EXPECT_EQ(wn_hash_set_iterator_size_t_next_to(it), it);
    }
    return values;
}

TEST(HashSet, AddsByPointerRemovesByValueAndKeepsEachValueOnce)
{
    wn_hash_set_size_t* set = wn_hash_set_size_t_new();
    const size_t seven = 7;
    const size_t alsoSeven = 7;
    // The set holds values, not addresses: two different variables both holding 7 make one entry.
    wn_hash_set_size_t_add(set, &seven);
    wn_hash_set_size_t_add(set, &alsoSeven);
    EXPECT_EQ(wn_hash_set_size_t_size(set), 1u);
    // Removing an absent value changes nothing and reports no error.
    wn_hash_set_size_t_remove(set, 8);
    EXPECT_EQ(wn_hash_set_size_t_size(set), 1u);
    wn_hash_set_size_t_remove(set, 7);
    EXPECT_EQ(wn_hash_set_size_t_size(set), 0u);
    EXPECT_EQ(takeLastError(), NO_ERROR);

    // Values are added through a pointer, so a null one is refused with an error.
    wn_hash_set_size_t_add(set, nullptr);
    EXPECT_EQ(takeLastError(), LastError(wn_ErrorType_Uknown, "The argument 'value' must not be null."));
    wn_hash_set_size_t_delete(set);
}

TEST(HashSet, IterationVisitsEachValueOnceAndStopsAtTheEnd)
{
    wn_hash_set_size_t* set = wn_hash_set_size_t_new();
    // The loop variable is a new object on each pass, yet all three values remain, as the read
    // below shows.
    for (const size_t value : {11u, 22u, 33u})
        wn_hash_set_size_t_add(set, &value);
    const auto values = readSet(set);
    // Hash order is not fixed, so the values are compared as a multiset, which still catches a
    // value read twice.
    EXPECT_EQ(std::multiset<size_t>(values.begin(), values.end()), std::multiset<size_t>({11, 22, 33}));
    EXPECT_EQ(takeLastError(), NO_ERROR);

    wn_hash_set_iterator_size_t* it = wn_hash_set_size_t_begin(set);
    // Three steps from the first of three values leave the iterator at the end.
    for (int i = 0; i < 3; ++i)
        wn_hash_set_iterator_size_t_next_to(it);
    // At the end a read returns the SIZE_MAX sentinel and sets an error instead of reading past
    // the set.
    EXPECT_EQ(wn_hash_set_iterator_size_t_get_value(it), SIZE_MAX);
    EXPECT_EQ(takeLastError(), LastError(wn_ErrorType_Uknown, "The iterator stands at the end of its set."));
    // Stepping further returns null with the same error.
    EXPECT_EQ(wn_hash_set_iterator_size_t_next_to(it), nullptr);
    EXPECT_EQ(takeLastError(), LastError(wn_ErrorType_Uknown, "The iterator stands at the end of its set."));

    wn_hash_set_size_t* empty = wn_hash_set_size_t_new();
    // For an empty set the iterator is never read, since size() is 0.
    EXPECT_TRUE(readSet(empty).empty());
    wn_hash_set_size_t_delete(empty);
    wn_hash_set_size_t_delete(set);
}

TEST(HashSet, IteratorsOfAChangedSetAreRefusedAndDieWithTheirSet)
{
    wn_hash_set_size_t* set = wn_hash_set_size_t_new();
    for (const size_t value : {1u, 2u})
        wn_hash_set_size_t_add(set, &value);
    // Two iterators made before any change to the set.
    wn_hash_set_iterator_size_t* stale = wn_hash_set_size_t_begin(set);
    wn_hash_set_iterator_size_t* kept = wn_hash_set_size_t_begin(set);
    const size_t two = 2;
    // Adding 2, which is already present, does not count as a change, so kept still reads a value.
    wn_hash_set_size_t_add(set, &two);
    EXPECT_NE(wn_hash_set_iterator_size_t_get_value(kept), SIZE_MAX) << "adding a present value changes nothing";
    // Removing 1 does change the set, so stale is refused with SIZE_MAX and an error.
    wn_hash_set_size_t_remove(set, 1);
    EXPECT_EQ(wn_hash_set_iterator_size_t_get_value(stale), SIZE_MAX);
    EXPECT_EQ(takeLastError(), LastError(wn_ErrorType_Uknown, "The set changed after the iterator was made."));
    // Only 2 is left.
    EXPECT_EQ(readSet(set), std::vector<size_t>({2}));

    // Deleting the set also ends its iterators, so kept is now an invalid handle, reported with
    // its type name.
    wn_hash_set_size_t_delete(set);
    EXPECT_EQ(takeLastError(), NO_ERROR);
    wn_hash_set_iterator_size_t_next_to(kept);
    EXPECT_EQ(takeLastError(), capi_test::invalidHandle("wn_hash_set_iterator_size_t"));
}

TEST(Images, FromDataFillsRowByRow)
{
    const std::vector<wn_vec3> data{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}, {13, 14, 15}, {16, 17, 18}};
    // Width 2 and height 1, so (row 0, column 1) is the second element.
    wn_img3f* wide = wn_img3f_from_data(2, 1, data.data());
    EXPECT_TRUE(wn_img3f_get(wide, 0, 1) == data[1]);
    wn_img3f_delete(wide);

    // Width 3 and height 2, filled row by row: (r, c) holds data[r * 3 + c], so (1, 2) holds
    // data[5] = (16, 17, 18).
    wn_img3f* image = wn_img3f_from_data(3, 2, data.data());
    ASSERT_EQ(wn_img3f_width(image), 3u);
    ASSERT_EQ(wn_img3f_height(image), 2u);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_TRUE(wn_img3f_get(image, r, c) == data[static_cast<size_t>(r * 3 + c)]) << r << "," << c;
    wn_img3f_set(image, 1, 2, {-1, -2, -3});
    EXPECT_TRUE(wn_img3f_get(image, 1, 2) == (wn_vec3{-1, -2, -3}));
    wn_img3f_delete(image);

    // A zero width with null data still makes an image, one with no pixels to read.
    wn_img3f* empty = wn_img3f_from_data(0, 4, nullptr);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(wn_img3f_width(empty), 0u);
    wn_img3f_delete(empty);
    EXPECT_EQ(takeLastError(), NO_ERROR);
}

TEST(Images, SetRowWritesExactlyOneRowInsideTheImage)
{
    const std::vector<wn_vec3> zeros(9, wn_vec3{0, 0, 0});
    wn_img3f* image = wn_img3f_from_data(3, 3, zeros.data());
    const wn_vec3 row[3] = {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}};
    // Row 1 gets the three values, and rows 0 and 2 must stay zero.
    wn_img3f_setRow(image, 1, row);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_TRUE(wn_img3f_get(image, r, c) == (r == 1 ? row[c] : zeros[0])) << r << "," << c;
    EXPECT_EQ(takeLastError(), NO_ERROR);

    // Both -1 and 3 lie outside rows 0..2 and are refused, with the row and the row count in the
    // text.
    for (const int outside : {-1, 3}) {
        wn_img3f_setRow(image, outside, row);
        EXPECT_EQ(
            takeLastError(),
            LastError(wn_ErrorType_Uknown, "Row " + std::to_string(outside) + " lies outside the image of 3 rows."));
    }
    // A null row is refused, and pixel (0, 0) is checked to be still zero.
    wn_img3f_setRow(image, 0, nullptr);
    EXPECT_EQ(takeLastError(), LastError(wn_ErrorType_Uknown, "The argument 'values' must not be null."));
    EXPECT_TRUE(wn_img3f_get(image, 0, 0) == zeros[0]);
    wn_img3f_delete(image);
}

TEST(Images, MaskBytesReadBackAsSignedChars)
{
    const char bytes[4] = {0, 1, 2, 3};
    // Width 2 and height 2, so (1, 0) is bytes[1 * 2 + 0] = 2.
    wn_img1b* mask = wn_img1b_from_data(2, 2, bytes);
    EXPECT_EQ(wn_img1b_get(mask, 1, 0), 2);
    // 200 does not fit a signed char and reads back as 200 - 256 = -56.
    wn_img1b_set(mask, 0, 1, static_cast<char>(200));
    EXPECT_EQ(wn_img1b_get(mask, 0, 1), -56);
    wn_img1b_delete(mask);

    // Width comes first and height second, so the underlying matrix has 3 rows and 4 columns.
    wn_img1b* fresh = wn_img1b_new(4, 3);
    EXPECT_EQ(fresh->mat.rows, 3);
    EXPECT_EQ(fresh->mat.cols, 4);
    wn_img1b_delete(fresh);
}

TEST(Images, NegativeSizesFailWithTheImageLibrarysText)
{
    // A negative width is refused with null; the error text comes from the image library's
    // assertion.
    EXPECT_EQ(wn_img3f_new(-1, 5), nullptr);
    const LastError error = takeLastError();
    EXPECT_EQ(error.first, wn_ErrorType_Uknown);
    EXPECT_NE(error.second.find("Assertion failed"), std::string::npos) << error.second;
    EXPECT_EQ(wn_img1b_new(4, -2), nullptr);
    EXPECT_EQ(takeLastError().first, wn_ErrorType_Uknown);
}

// A side beyond int would otherwise be cut to its low 32 bits: 2^32 + 2 became a 2-pixel row.
TEST(Images, SidesBeyondIntFailInsteadOfBeingTruncated)
{
    const wn_vec3 two[2] = {{1, 1, 1}, {2, 2, 2}};
    // 2^32 + 2 = 4294967298, above the int limit 2147483647 named in the error.
    const size_t wrapsToTwo = (size_t{1} << 32) + 2;
    EXPECT_EQ(wn_img3f_from_data(wrapsToTwo, 1, two), nullptr);
    EXPECT_EQ(takeLastError(),
              LastError(wn_ErrorType_Uknown,
                        "An image of 4294967298 x 1 pixels has a side "
                        "longer than 2147483647 pixels."));
    const char bytes[2] = {1, 2};
    // The same check applies to the height of a byte image.
    EXPECT_EQ(wn_img1b_from_data(1, wrapsToTwo, bytes), nullptr);
    EXPECT_EQ(takeLastError().first, wn_ErrorType_Uknown);
}

// 842443544 x 1824726041 x 12 bytes is 2^64 + 32: OpenCV alone would hand out 32 bytes, which the
// checked wn_img3f_setRow would then overrun by gigabytes.
TEST(Images, ImagesWhoseByteCountOverflowsAreRefused)
{
    const LastError tooLarge(wn_ErrorType_Uknown, "An image of 842443544 x 1824726041 pixels does not fit in memory.");
    // Both constructors give the same refusal.
    EXPECT_EQ(wn_img3f_new(842443544, 1824726041), nullptr);
    EXPECT_EQ(takeLastError(), tooLarge);
    const wn_vec3 one{1, 1, 1};
    EXPECT_EQ(wn_img3f_from_data(842443544, 1824726041, &one), nullptr);
    EXPECT_EQ(takeLastError(), tooLarge);
}

TEST(Mutex, AHeldMutexBlocksAnotherThreadUntilUnlocked)
{
    wn_mutex* mutex = wn_mutex_new();
    // The main thread holds the lock before the other thread starts, so that thread's lock must
    // wait.
    wn_mutex_lock(mutex);
    std::atomic<bool> acquired{false};
    std::thread other([&] {
        wn_mutex_lock(mutex);
        acquired = true;
        wn_mutex_unlock(mutex);
    });
    // 50 ms gives the other thread time to try; the flag still being false shows it is waiting at
    // the lock.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(acquired);
    // Once the lock is released the other thread takes it, sets the flag and releases it, and join
    // waits for that.
    wn_mutex_unlock(mutex);
    other.join();
    EXPECT_TRUE(acquired);
    wn_mutex_delete(mutex);
    EXPECT_EQ(takeLastError(), NO_ERROR);
}

TEST(Conversions, PinsAndSurfacePointsCopyEveryMember)
{
    using namespace wn::c::detail;
    // The third point id is above the int limit, so the conversion must keep it as an unsigned
    // 32-bit value.
    const wn::geo::SurfacePoint point{{0.25f, 0.5f, 0.125f}, {7u, 8u, 4000000000u}};
    const wn::Pin pin({3.5f, -2.0f}, point, false);
    const wn_Pin cPin = convert(pin);
    EXPECT_EQ(cPin.imgPos.x, 3.5f);
    EXPECT_EQ(cPin.imgPos.y, -2.0f);
    EXPECT_EQ(cPin.surfacePoint.barycentric.z, 0.125f);
    EXPECT_EQ(cPin.surfacePoint.pointIds[2], 4000000000u);
    EXPECT_EQ(cPin.enabled, 0);
    // Converting back gives a Pin equal to the original.
    EXPECT_EQ(convert(cPin), pin);

    wn_Pin anyNonZero = cPin;
    // Any non-zero C flag reads as enabled, not only 1.
    anyNonZero.enabled = -3;
    EXPECT_TRUE(convert(anyNonZero).enabled());

    const wn_ProjectedPin projected = convert(wn::ProjectedPin({1, 2}, {3, 4}, {5, 6, 7}, true));
    EXPECT_EQ(std::vector<float>(
                  {projected.imgPos.x, projected.imgPos.y, projected.projectedPos.x, projected.projectedPos.y}),
              std::vector<float>({1, 2, 3, 4}));
    // A true flag converts to 1.
    EXPECT_EQ(projected.enabled, 1);
}

TEST(Conversions, FlagsAreTrueWhenNonZeroAndMatricesKeepTheirColumns)
{
    using namespace wn::c::detail;
    // Every non-zero value, -1 and 2 included, reads as true.
    wn_vector_wn_bool flags{{0, 1, -1, 2, 0}};
    EXPECT_EQ(toBools(flags), std::vector<bool>({false, true, true, true, false}));

    wn_mat4x4 m{};
    for (int c = 0; c < 4; ++c)
        m.cols[c] = {float(c * 4), float(c * 4 + 1), float(c * 4 + 2), float(c * 4 + 3)};
    const glm::mat4 core = convert(m);
    // glm indexes column first: column 3 row 1 is 4 * 3 + 1 = 13, and column 1 row 3 is 4 * 1 + 3
    // = 7.
    EXPECT_EQ(core[3][1], 13.0f) << "column 3, row 1";
    EXPECT_EQ(core[1][3], 7.0f) << "column 1, row 3";
    const wn_mat4x4 back = convert(core);
    // Converting back must restore every byte, so no element moved between columns and rows.
    EXPECT_EQ(std::memcmp(&back, &m, sizeof m), 0);
}

} // namespace
