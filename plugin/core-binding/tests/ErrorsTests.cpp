// Core error kinds as exceptions, the check after core calls on the real core, and the callback guards.
#include "corvane/wn.h"
#include "corvane/wn/Errors.h"
#include "corvane/wn/Safe.h"
#include "log/SinkWriter.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <typeindex>
#include <typeinfo>
#include <vector>

namespace {

using namespace corvane::wn;

// The dynamic type and message of the exception behind a pointer.
struct Raised {
    // Stays typeid(void) when the thrown object is no std::exception.
    std::type_index type = typeid(void);
    std::string message;
    // Set only when the exception is caught as a CorvaneCException.
    bool coreFamily = false;
    // Taken from utils::isOrdinaryFailure before the rethrow, whatever the type turns out to be.
    bool ordinary = false;
};

// CorvaneCException is caught before std::exception, so core errors are told apart from other
// standard failures.
Raised inspect(const std::exception_ptr& error)
{
    Raised raised;
    raised.ordinary = utils::isOrdinaryFailure(error);
    try {
        std::rethrow_exception(error);
    } catch (const CorvaneCException& e) {
        raised.type = typeid(e);
        raised.message = e.what();
        raised.coreFamily = true;
    } catch (const std::exception& e) {
        raised.type = typeid(e);
        raised.message = e.what();
    }
    return raised;
}

TEST(CoreErrorTest, EveryKindRaisesItsOwnClassWithItsPrefixFollowedDirectlyByTheText)
{
    struct Case {
        int kind;
        std::type_index type;
        const char* prefix;
    };
    // Covers every kind from 1 to 12 except 4, 7 and 10, which the tests below handle.
    const std::vector<Case> cases = {
        {1, typeid(UknownExcpetion), "Error: "},
        {2, typeid(AbsentGeoException), "Absent Geo: "},
        {3, typeid(MienForgeOrMienWatchException), "MienForge or MienWatch Error: "},
        {5, typeid(ModelLoadingException), "Model Loading: "},
        {6, typeid(NotImplementedException), "Not Implemented: "},
        {8, typeid(PrecalcLoadingException), "Analysis Loading Exception: "},
        {9, typeid(PrecalcOpenFileException), "Open Analysis File Error: "},
        {11, typeid(PrecalcMissingDataException), "Analysis File Missing Data: "},
        {12, typeid(PrecalcComputationException), "Analysis Error: "},
    };
    for (const Case& c : cases) {
        // The message is the prefix followed directly by the text: kind 2 with "T" gives "Absent
        // Geo: T", and the empty text gives the bare prefix.
        for (const std::string text : {"T", "", "ünïcode «text»"}) {
            const Raised raised = inspect(coreErrorOf(c.kind, text));
            EXPECT_EQ(raised.type, c.type) << c.kind;
            EXPECT_EQ(raised.message, c.prefix + text) << c.kind;
            EXPECT_TRUE(raised.coreFamily) << c.kind;
            EXPECT_TRUE(raised.ordinary) << c.kind;
        }
    }
}

TEST(CoreErrorTest, NoErrorGivesNothing)
{
    // Kind 0 means no error, so the text is ignored and no exception is made.
    EXPECT_EQ(coreErrorOf(0, "ignored"), nullptr);
}

TEST(CoreErrorTest, KindFourIsTheFatalNotImplementedError)
{
    // Kind 4 drops the core's text and becomes the fatal NotImplementedError with its fixed
    // message.
    const std::exception_ptr error = coreErrorOf(4, "FACS text");
    const Raised raised = inspect(error);
    EXPECT_EQ(raised.type, std::type_index(typeid(utils::NotImplementedError)));
    EXPECT_EQ(raised.message, "An operation is not implemented.");
    EXPECT_FALSE(raised.coreFamily);
    EXPECT_FALSE(raised.ordinary);
    // It must not be catchable as utils::Exception, so the inner handler failing the test proves
    // the error passes ordinary handlers.
    EXPECT_THROW(
        {
            try {
                std::rethrow_exception(error);
            } catch (const utils::Exception&) {
                FAIL() << "caught as an ordinary exception";
            }
        },
        utils::NotImplementedError);
}

TEST(CoreErrorTest, NumbersOutsideTheKindsAreOrdinaryFailuresWithoutText)
{
    // Unknown numbers, including ones between known kinds and negative ones, become an
    // IllegalStateException without the core's text.
    for (const int kind : {7, 10, 13, 99, -1}) {
        const Raised raised = inspect(coreErrorOf(kind, "text"));
        EXPECT_EQ(raised.type, std::type_index(typeid(utils::IllegalStateException))) << kind;
        EXPECT_EQ(raised.message, "") << kind;
        EXPECT_FALSE(raised.coreFamily) << kind;
        EXPECT_TRUE(raised.ordinary) << kind;
    }
}

TEST(CoreErrorTest, AnalysisFileKindsAreNotLoadingExceptions)
{
    // These three kinds are not derived from PrecalcLoadingException; the empty catch of
    // CorvaneCException keeps the other exceptions from escaping the test.
    for (const int kind : {9, 11, 12}) {
        bool caughtAsLoading = false;
        try {
            std::rethrow_exception(coreErrorOf(kind, "x"));
        } catch (const PrecalcLoadingException&) {
            caughtAsLoading = true;
        } catch (const CorvaneCException&) {}
        EXPECT_FALSE(caughtAsLoading) << kind;
    }
}

TEST(CoreErrorTest, ImplCantBeNullIsOrdinaryButNoCoreError)
{
    // Counts as ordinary so safe() will catch it, yet is not one of the core's exception classes.
    const std::exception_ptr error = std::make_exception_ptr(ImplCantBeNull());
    const Raised raised = inspect(error);
    EXPECT_EQ(raised.message, "Implementation pointer can't be null.");
    EXPECT_FALSE(raised.coreFamily);
    EXPECT_TRUE(raised.ordinary);
}

// A core call that fails: a null geometry handle.
std::size_t failingCoreCall()
{
    // Returns a value while leaving the failure pending as the core's last error.
    return wn_Geo_meshesCount(nullptr);
}

class LastErrorCheckTest : public ::testing::Test {
protected:
    // Reads any pending error so that a failure left on this thread by an earlier test does not
    // surface here.
    void SetUp() override { wn_getLastError(); }
};

TEST_F(LastErrorCheckTest, SuccessHandsTheValueBackIncludingNull)
{
    wn_vector_wn_vec3* empty = toCorvaneCException(wn_vector_wn_vec3_new());
    ASSERT_NE(empty, nullptr);
    // A successful call with a null answer: an empty vector has no storage yet.
    EXPECT_EQ(toCorvaneCException(wn_vector_wn_vec3_dataArray(empty)), nullptr);
    EXPECT_EQ(toCorvaneCException(wn_vector_wn_vec3_size(empty)), 0u);
    wn_vector_wn_vec3_delete(empty);
    // The delete also leaves no error pending.
    EXPECT_NO_THROW(toCorvaneCException());
}

TEST_F(LastErrorCheckTest, AFailureIsRaisedOnceWithTheCoreText)
{
    const std::size_t answer = failingCoreCall();
    try {
        toCorvaneCException(answer);
        FAIL() << "no exception";
    } catch (const UknownExcpetion& e) {
        // The core's message is still readable after the check has raised it.
        EXPECT_EQ(std::string(e.what()), std::string("Error: ") + wn_getLastErrorMessage());
        EXPECT_EQ(std::string(e.what()), "Error: Invalid wn_Geo handle.");
    }
    // The failure has been consumed, so the next check passes the value 7 straight through.
    EXPECT_EQ(toCorvaneCException(7), 7);
}

TEST_F(LastErrorCheckTest, AnUnreadFailureIsRaisedByTheNextCheckOnThatThreadOnly)
{
    failingCoreCall();
    // The pending error belongs to this thread, so a check on another thread finds nothing.
    std::thread other([] { EXPECT_NO_THROW(toCorvaneCException()); });
    other.join();
    // The later call succeeds, but the earlier failure is still pending on this thread.
    wn_vector_wn_vec3* vector = wn_vector_wn_vec3_new();
    // The vector is valid but the check still throws, since the earlier failure is the one
    // pending.
    EXPECT_THROW(toCorvaneCException(vector), UknownExcpetion);
    wn_vector_wn_vec3_delete(vector);
    // That throw consumed the failure, so the thread is clear again.
    EXPECT_NO_THROW(toCorvaneCException());
}

TEST_F(LastErrorCheckTest, TheHeadPrimitiveWithoutFaceDataRaisesAModelLoadingException)
{
    try {
        // No face data is loaded in the tests, so this call fails with kind 5.
        toCorvaneCException(wn_getFaceGeoPrimitiveDefaultSizeH());
        FAIL() << "no exception";
    } catch (const ModelLoadingException& e) {
        const std::string coreText = wn_getLastErrorMessage();
        EXPECT_FALSE(coreText.empty());
        EXPECT_EQ(std::string(e.what()), "Model Loading: " + coreText);
    }
}

struct Record {
    logging::LogLevel level;
    std::string tag;
    std::string message;
    std::exception_ptr failure;
};

// Captures every log record; puts the default writer back afterwards.
class SafeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Debug is the lowest level, so every record reaches the sink.
        logging::setMinimumLevel(logging::LogLevel::Debug);
        logging::setSink([this](logging::LogLevel level, std::string_view tag, std::string_view message,
                                const std::exception_ptr& failure) {
            // failSink stands in for a host log function that raises.
            if (failSink) {
                throw std::runtime_error("the host's log function failed");
            }
            records.push_back({level, std::string(tag), std::string(message), failure});
        });
    }
    void TearDown() override
    {
        // Restores the default writer and the Info level, so later tests log as usual.
        logging::setWriters({logging::defaultWriter()});
        logging::setMinimumSeverity(logging::Severity::Info);
    }

    std::vector<Record> records;
    bool failSink = false;
};

TEST_F(SafeTest, TheBodysResultIsReturnedEvenWhenItEqualsTheDefault)
{
    // The body's result is returned even when it equals the default, and success logs nothing.
    EXPECT_EQ(safe(5, [] { return 5; }), 5);
    EXPECT_EQ(safe(5, [] { return 6; }), 6);
    EXPECT_TRUE(records.empty());
}

TEST_F(SafeTest, AnOrdinaryFailureGivesTheDefaultAndOneErrorLine)
{
    struct Case {
        const char* name;
        std::function<int()> body;
    };
    const std::vector<Case> cases = {
        {"ImplCantBeNull", []() -> int { throw ImplCantBeNull(); }},
        {"core error", []() -> int { std::rethrow_exception(coreErrorOf(2, "gone")); }},
        {"illegal state", []() -> int { throw utils::IllegalStateException("bad"); }},
        {"standard failure", []() -> int { throw std::out_of_range("index"); }},
    };
    for (const Case& c : cases) {
        records.clear();
        // Each ordinary failure gives the default and exactly one Error record with the utility
        // tag, an empty message and the failure attached.
        EXPECT_EQ(safe(-1, c.body), -1) << c.name;
        ASSERT_EQ(records.size(), 1u) << c.name;
        EXPECT_EQ(records[0].level, logging::LogLevel::Error) << c.name;
        EXPECT_EQ(records[0].tag, "io.corvane.wn.Utils") << c.name;
        EXPECT_EQ(records[0].message, "") << c.name;
        ASSERT_NE(records[0].failure, nullptr) << c.name;
    }
    records.clear();
    safe(-1, []() -> int { throw ImplCantBeNull(); });
    // The attached failure is the original exception, not a copy of another type.
    EXPECT_THROW(std::rethrow_exception(records.at(0).failure), ImplCantBeNull);
}

TEST_F(SafeTest, FatalFailuresPassSafe)
{
    // Fatal failures, std::bad_alloc included, pass through safe() and log nothing.
    EXPECT_THROW(safe(0, []() -> int { throw utils::NotImplementedError(); }), utils::NotImplementedError);
    EXPECT_THROW(safe(0, []() -> int { throw std::bad_alloc(); }), std::bad_alloc);
    EXPECT_THROW(safe([] { throw utils::NotImplementedError(); }), utils::NotImplementedError);
    EXPECT_TRUE(records.empty());
}

TEST_F(SafeTest, BodiesWithoutAResultAreGuardedAlike)
{
    bool ran = false;
    safe([&] { ran = true; });
    EXPECT_TRUE(ran);
    safe([] { throw ImplCantBeNull(); });
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, logging::LogLevel::Error);
}

TEST_F(SafeTest, CallbackFramesLetNothingEscapeAndAnswerTheDefault)
{
    // Unlike safe(), the callback guard also catches fatal failures, logs them and answers the
    // default.
    EXPECT_EQ(guardedCallback(3, [] { return 4; }), 4);
    EXPECT_EQ(guardedCallback(3, []() -> int { throw utils::NotImplementedError(); }), 3);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_THROW(std::rethrow_exception(records[0].failure), utils::NotImplementedError);

    // The guard's own log line fails (a failing host log function raises).
    failSink = true;
    // With the log itself failing, the guard still answers the default and lets nothing escape,
    // even a thrown int that is no std::exception.
    EXPECT_EQ(guardedCallback(3, []() -> int { throw ImplCantBeNull(); }), 3);
    EXPECT_EQ(guardedCallback(3, []() -> int { throw std::bad_alloc(); }), 3);
    EXPECT_NO_THROW(guardedCallback([] { throw ImplCantBeNull(); }));
    EXPECT_NO_THROW(guardedCallback([] { throw 42; }));
}

} // namespace
