// The frame of the exports: which kind each failure is recorded as, the neutral answer of every
// result type, and the per-thread last error.
#include "frame/Frame.h"

#include "support/LastError.h"

#include "tracking/Exceptions.h"
#include "wn/Exceptions.h"
#include "wn/precalc/Exceptions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <new>
#include <stdexcept>
#include <thread>

namespace {

using capi_test::LastError;
using capi_test::takeLastError;
using wn::c::detail::guarded;

// Runs guarded over a body that always throws a std::runtime_error, so the result is whatever
// neutral value guarded answers for R once it has recorded the failure.
template <class R>
R failing()
{
    return guarded<R>([]() -> R { throw std::runtime_error("failed"); });
}

TEST(Frame, EachFailureIsRecordedWithItsKindAndFullText)
{
    // One exception to throw, the label streamed into each failed expectation, and the kind number
    // and text the failure must be recorded as.
    struct Case {
        const char* what;
        std::function<void()> fail;
        LastError expected;
    };
    namespace ex = wn::exceptions;
    namespace pc = wn::precalc;
    // Kinds 2 to 12 each belong to one exception type, with 7 and 10 not used here; everything
    // else, including std::bad_alloc and a thrown int, falls to kind 1. The text is the
    // exception's own message, except in three cases. The file-open and missing-data cases record
    // a fixed text that leaves out the path or frame they were given. A thrown value outside
    // std::exception leaves the text empty.
    const Case cases[] = {
        {"absent geo", [] { throw ex::AbsentGeoException("no geo"); }, {2, "no geo"}},
        {"face geo input", [] { throw ex::MienWatchGeoInputException("input"); }, {3, "input"}},
        {"facs", [] { throw ex::FacsLoadingException("facs"); }, {4, "facs"}},
        {"model", [] { throw ex::ModelLoadingException("model"); }, {5, "model"}},
        {"not implemented", [] { throw ex::NotImplementedException("later"); }, {6, "later"}},
        {"analysis loading", [] { throw pc::PrecalcLoadingException("corrupted"); }, {8, "corrupted"}},
        {"analysis open", [] { throw pc::PrecalcOpenFileException("/a.wnp"); }, {9, "failed to open the file"}},
        {"analysis missing",
         [] { throw pc::MissingDataException(12.0, true); },
         {11, "there is no precalculated data for the current frame"}},
        {"analysis computation", [] { throw pc::PrecalcComputationException("stopped"); }, {12, "stopped"}},
        {"analysis saving", [] { throw pc::CalculationException("cannot save"); }, {1, "cannot save"}},
        {"serialization", [] { throw ex::SerializationException(3, "archive"); }, {1, "archive"}},
        {"tracking", [] { throw tracking::ExecutionException("tracking"); }, {1, "tracking"}},
        {"precondition",
         [] { wn::exceptions::detail::throwInvalidArguments("setScale", 518, "scale != 0.0f"); },
         {1, "Invalid arguments in function \"setScale\" in line 518. (scale != 0.0f) is false"}},
        {"memory", [] { throw std::bad_alloc(); }, {1, "std::bad_alloc"}},
        {"outside std::exception", [] { throw 42; }, {1, ""}},
    };
    for (const Case& c : cases) {
        // Each case's failure replaces the previous case's record, so every case is checked on its
        // own without clearing in between.
        guarded<void>(c.fail);
        EXPECT_EQ(wn_getLastError(), c.expected.first) << c.what;
        EXPECT_STREQ(wn_getLastErrorMessage(), c.expected.second.c_str()) << c.what;
    }
}

TEST(Frame, EveryResultTypeAnswersItsNeutralValue)
{
    // Pointers answer null, signed integers -1, unsigned ones their largest value and floating
    // types NaN; void has nothing to check beyond not throwing.
    EXPECT_EQ(failing<wn_Geo*>(), nullptr);
    EXPECT_EQ(failing<const char*>(), nullptr);
    EXPECT_EQ(failing<int>(), -1);
    EXPECT_EQ(failing<std::uint32_t>(), 0xFFFFFFFFu);
    EXPECT_EQ(failing<std::size_t>(), 0xFFFFFFFFFFFFFFFFull);
    EXPECT_TRUE(std::isnan(failing<float>()));
    EXPECT_TRUE(std::isnan(failing<double>()));
    failing<void>();

    const wn_vec3 vec = failing<wn_vec3>();
    EXPECT_EQ(std::vector<float>({vec.x, vec.y, vec.z}), std::vector<float>(3, 0.0f));

    // The neutral matrix is the identity, checked column by column: column c holds 1 only in its
    // row c.
    const wn_mat4x4 matrix = failing<wn_mat4x4>();
    for (int c = 0; c < 4; ++c) {
        const wn_vec4 col = matrix.cols[c];
        const float expected[4] = {c == 0 ? 1.0f : 0.0f, c == 1 ? 1.0f : 0.0f, c == 2 ? 1.0f : 0.0f,
                                   c == 3 ? 1.0f : 0.0f};
        EXPECT_EQ(std::vector<float>({col.x, col.y, col.z, col.w}), std::vector<float>(expected, expected + 4));
    }

    const wn_Pin pin = failing<wn_Pin>();
    // A pin compares byte for byte with zero positions and a last field of 1.
    const wn_Pin defaultPin{{0, 0}, {{0, 0, 0}, {0, 0, 0}}, 1};
    EXPECT_EQ(std::memcmp(&pin, &defaultPin, sizeof pin), 0);

    // The frame range answers first 1 and last 0, a range whose first lies after its last.
    const wn_frameRange range = failing<wn_frameRange>();
    EXPECT_EQ(range.first, 1);
    EXPECT_EQ(range.last, 0);
    EXPECT_EQ(failing<wn_optional_size_t>().hasValue, 0);
    const wn_optional_wn_frame_t frame = failing<wn_optional_wn_frame_t>();
    EXPECT_EQ(frame.hasValue, 0);
    EXPECT_EQ(frame.value, 0);

    const wn_Bbox box = failing<wn_Bbox>();
    const wn_Bbox zeros{};
    EXPECT_EQ(std::memcmp(&box, &zeros, sizeof box), 0);
    const wn_Version version = failing<wn_Version>();
    EXPECT_EQ(std::vector<int>({version.major, version.minor, version.patch}), std::vector<int>(3, -1));

    // Every failing call above recorded kind 1 with the text "failed"; only the most recent record
    // remains to be taken.
    EXPECT_EQ(takeLastError(), LastError(1, "failed"));
}

TEST(Frame, AFreshThreadHasNoErrorAndAnEmptyText)
{
    std::thread([] {
        // The record is per thread: a thread that never failed sees no kind, and its text is an
        // empty string rather than null.
        EXPECT_EQ(wn_getLastError(), wn_ErrorType_None);
        const char* text = wn_getLastErrorMessage();
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, "");
    }).join();
}

TEST(Frame, TheKindIsReadOnceTheTextStaysUntilTheNextFailure)
{
    // A null handle answers SIZE_MAX, the size_t neutral value, and records kind Uknown.
    EXPECT_EQ(wn_Geo_meshesCount(nullptr), SIZE_MAX);
    EXPECT_EQ(wn_getLastError(), wn_ErrorType_Uknown);
    // Reading the kind consumes it, while the text stays for any number of reads.
    EXPECT_EQ(wn_getLastError(), wn_ErrorType_None);
    EXPECT_STREQ(wn_getLastErrorMessage(), "Invalid wn_Geo handle.");
    EXPECT_STREQ(wn_getLastErrorMessage(), "Invalid wn_Geo handle.");

    // The next failure replaces the text; taking the record here keeps it from reaching later
    // tests on this thread.
    wn_Mesh_facesCount(nullptr);
    EXPECT_STREQ(wn_getLastErrorMessage(), "Invalid wn_Mesh handle.");
    takeLastError();
}

TEST(Frame, ASuccessClearsNothingAndOtherThreadsSeeNoFailure)
{
    // Leaves a failure recorded, then makes successful calls: success does not clear it, and the
    // new thread sees none of it.
    wn_Geo_pointsCount(nullptr);
    wn_Geo* geo = wn_Geo_new();
    ASSERT_NE(geo, nullptr);
    EXPECT_EQ(wn_Geo_pointsCount(geo), 0u);

    std::thread([] { EXPECT_EQ(wn_getLastError(), wn_ErrorType_None); }).join();
    EXPECT_EQ(takeLastError(), capi_test::invalidHandle("wn_Geo"));
    wn_Geo_delete(geo);
}

TEST(Frame, TheVersionTextIsOneLibraryOwnedText)
{
    // Two calls return the same pointer, so the text belongs to the library rather than to each
    // call.
    const char* first = wn_versionString();
    EXPECT_STREQ(first, "2023.3.0");
    EXPECT_EQ(wn_versionString(), first);
    EXPECT_GT(std::strlen(wn_buildTimestampString()), 0u);
    EXPECT_EQ(takeLastError(), capi_test::NO_ERROR);
}

} // namespace
