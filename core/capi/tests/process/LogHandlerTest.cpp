// The host's log-line handler through the C interface. The handler is installed once per process, so
// this executable has its own, and every test shares the one installation below.
#include "corvane/wn.h"

#include "logging/Logging.h"

#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// The thread id shows which thread the handler was called on.
struct Line {
    std::thread::id thread;
    std::string text;
};

// The mutex guards lines and throwNext, because the handler can run on a worker thread while the
// test reads.
struct Recorder {
    std::mutex mutex;
    std::vector<Line> lines;
    bool throwNext = false;
};

// firstRecorder is the user data of the handler that is installed. secondRecorder goes with the
// null and repeated installs and must stay empty.
Recorder firstRecorder;
Recorder secondRecorder;

// With throwNext set, it throws once and clears the flag, so the following line is recorded. The
// lock is released as the exception unwinds.
void record(void* userData, const char* line)
{
    auto& recorder = *static_cast<Recorder*>(userData);
    std::lock_guard lock(recorder.mutex);
    if (recorder.throwNext) {
        recorder.throwNext = false;
        throw std::runtime_error("the host's handler failed");
    }
    recorder.lines.push_back({std::this_thread::get_id(), line});
}

struct Installation {
    wn_ErrorType nullHandlerKind;
    std::string nullHandlerText;
    wn_ErrorType firstKind;
    wn_ErrorType secondKind;
};

// A null handler first, then the real one, then another that must change nothing.
Installation const& installation()
{
    // A static local, so the three installs run once per process, whichever test comes first. Each
    // error kind is read straight after its call, before the next call replaces it.
    static const Installation result = [] {
        Installation r{};
        wn_initLoggingWithHandlerAppender(nullptr, &secondRecorder);
        r.nullHandlerKind = wn_getLastError();
        r.nullHandlerText = wn_getLastErrorMessage();
        wn_initLoggingWithHandlerAppender(record, &firstRecorder);
        r.firstKind = wn_getLastError();
        wn_initLoggingWithHandlerAppender(record, &secondRecorder);
        r.secondKind = wn_getLastError();
        return r;
    }();
    // Cleared on every call so each test sees only the lines it logged.
    std::lock_guard lock(firstRecorder.mutex);
    firstRecorder.lines.clear();
    return result;
}

std::vector<Line> linesOf(Recorder& recorder)
{
    std::lock_guard lock(recorder.mutex);
    return recorder.lines;
}

TEST(LogHandler, NullHandlerIsRefusedAndInstallsNothing)
{
    const Installation& result = installation();
    EXPECT_EQ(result.nullHandlerKind, wn_ErrorType_Uknown);
    EXPECT_EQ(result.nullHandlerText, "The log handler must not be null.");
    EXPECT_EQ(result.firstKind, wn_ErrorType_None);

    // Without the refusal the null handler would be the one installed and this record would crash.
    WN_LOG_ERROR << "after the null handler";
    // One line shows the real handler, not the null one, received the record.
    ASSERT_EQ(linesOf(firstRecorder).size(), 1u);
}

TEST(LogHandler, TheFirstHandlerGetsItsUserDataAndEachLineOnceASecondChangesNothing)
{
    const Installation& result = installation();
    EXPECT_EQ(result.secondKind, wn_ErrorType_None);
    WN_LOG_ERROR << "one " << 1;
    WN_LOG_INFO << "below the threshold";
    WN_LOG_ERROR << "two";

    const auto lines = linesOf(firstRecorder);
    ASSERT_EQ(lines.size(), 2u);
    // The line carries the level between brackets and ends with the message and a newline.
    EXPECT_NE(lines[0].text.find("][ERROR]["), std::string::npos);
    EXPECT_TRUE(lines[0].text.ends_with("] one 1\n")) << lines[0].text;
    EXPECT_TRUE(lines[1].text.ends_with("] two\n")) << lines[1].text;
    EXPECT_TRUE(linesOf(secondRecorder).empty());
}

TEST(LogHandler, WorkerThreadLinesArriveOnTheirThread)
{
    installation();
    std::thread::id worker;
    std::thread thread([&worker] {
        worker = std::this_thread::get_id();
        WN_LOG_ERROR << "from a worker";
    });
    thread.join();
    WN_LOG_ERROR << "from the test";

    const auto lines = linesOf(firstRecorder);
    ASSERT_EQ(lines.size(), 2u);
    // The worker's line comes first because the thread is joined before the test logs.
    EXPECT_EQ(lines[0].thread, worker);
    EXPECT_EQ(lines[1].thread, std::this_thread::get_id());
}

TEST(LogHandler, AThrowingHandlerLosesThatLineAndNothingUnwindsIntoTheLogger)
{
    installation();
    {
        std::lock_guard lock(firstRecorder.mutex);
        firstRecorder.throwNext = true;
    }
    EXPECT_NO_THROW(WN_LOG_ERROR << "lost");
    WN_LOG_ERROR << "kept";

    const auto lines = linesOf(firstRecorder);
    // Only "kept" arrives: the thrown line is neither recorded nor propagated.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].text.ends_with("] kept\n")) << lines[0].text;
}

} // namespace
