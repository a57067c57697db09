/*
 * Runs the script and undo-group helpers against a simulated host from HostFixture. The host's log
 * records each suite call with its arguments, and its ledger tracks outstanding resources. The
 * script tests check that the text reaches the host unchanged and that the result and error memory
 * handles are locked, unlocked and freed. They also check how null handles, blank error text and
 * host errors become exceptions. The undo tests replace the log writers with a capturing one to
 * check which block failures are logged and swallowed and which propagate, and when the group end
 * is called.
 */
#include "ae/HostErrors.h"
#include "ae/aegp/Script.h"

#include "HostFixture.h"
#include "log/Facade.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>
#include <new>

namespace {

using testing::ElementsAre;

class ScriptTest : public aetest::HostFixture {
protected:
    std::string run(const std::string& script)
    {
        // A fresh SuitesProvider is built on the fixture's lifetime for each run; 7 is the first
        // argument the host logs.
        ae::SuitesProvider suites(basic(), lifetime.lifetime());
        return ae::aegp::executeScript(suites, 7, script);
    }
};

TEST_F(ScriptTest, ResultComesBackAndTheScriptReachesTheHostWhole)
{
    host.scripts().answer("answer();", "42 ü");
    EXPECT_EQ(run("var x = 1;\nanswer();"), "42 ü");
    EXPECT_THAT(host.scripts().scripts(), ElementsAre("var x = 1;\nanswer();"));
    const auto call = host.log().calls("AEGP_ExecuteScript").at(0);
    EXPECT_EQ(call.args[0], "7");
    EXPECT_EQ(call.args[2], "0"); // the text is UTF-8, not the platform encoding
}

TEST_F(ScriptTest, EmptyScriptIsSentAsAnEmptyCString)
{
    host.scripts().answer("", "");
    EXPECT_EQ(run(""), "");
    // The logged second argument is an empty quoted string, so an empty script is passed as ""
    // rather than as a null pointer.
    EXPECT_EQ(host.log().calls("AEGP_ExecuteScript").at(0).args[1], "\"\"");
}

TEST_F(ScriptTest, BlankErrorTextsAreSuccess)
{
    // Blank means whitespace only, including Unicode no-break space and line separator; each such
    // error text is treated as no error and the result is returned.
    for (const char* blank : {"", "\n", " \t\r\n", "\u00a0\u2028"}) {
        host.scripts().answer("go();", hostsim::ScriptEngine::Answer{"done", blank});
        EXPECT_EQ(run("go();"), "done") << "error text \"" << blank << "\"";
    }
}

TEST_F(ScriptTest, ErrorTextRaisesWithTheTextUnchanged)
{
    // When the error text is not blank, the result is discarded and the error text is raised
    // untrimmed, with its leading space and trailing newline intact.
    host.scripts().answer("go();", hostsim::ScriptEngine::Answer{"ignored", " Error: bad thing\n"});
    try {
        run("go();");
        FAIL() << "no exception";
    } catch (const ae::aegp::JSScriptException& e) {
        EXPECT_STREQ(e.what(), " Error: bad thing\n");
    }
}

TEST_F(ScriptTest, HandlesAreReadUnlockedAndFreedResultFirst)
{
    host.scripts().answer("go();", hostsim::ScriptEngine::Answer{"r", ""});
    run("go();");
    const auto locks = host.log().calls("AEGP_LockMemHandle");
    const auto unlocks = host.log().calls("AEGP_UnlockMemHandle");
    const auto frees = host.log().calls("AEGP_FreeMemHandle");
    // Two handles, result and error, are each locked, unlocked and freed, and the frees follow the
    // order of the locks.
    ASSERT_EQ(locks.size(), 2u);
    ASSERT_EQ(frees.size(), 2u);
    EXPECT_EQ(unlocks.size(), 2u);
    EXPECT_EQ(frees[0].args[0], locks[0].args[0]);
    EXPECT_EQ(frees[1].args[0], locks[1].args[0]);
}

TEST_F(ScriptTest, NullResultFailsEvenBesideAnErrorTextAndFreesTheOtherHandle)
{
    host.scripts().answer("go();", hostsim::ScriptEngine::Answer{"", "Error: x"});
    // A null result handle throws before anything is locked, even though error text is present.
    // The one non-null handle is still freed.
    host.scripts().leaveNextResultNull = true;
    EXPECT_THROW(run("go();"), utils::NullReferenceException);
    EXPECT_EQ(host.log().count("AEGP_LockMemHandle"), 0);
    EXPECT_EQ(host.log().count("AEGP_FreeMemHandle"), 1);
}

TEST_F(ScriptTest, NullErrorHandleFails)
{
    host.scripts().answer("go();", "fine");
    // With a null error handle, the call throws and the result handle is freed once.
    host.scripts().leaveNextErrorNull = true;
    EXPECT_THROW(run("go();"), utils::NullReferenceException);
    EXPECT_EQ(host.log().count("AEGP_FreeMemHandle"), 1);
}

TEST_F(ScriptTest, HostFailureRaisesItsErrorBeforeAnythingIsRead)
{
    host.scripts().failNextWith = A_Err_GENERIC;
    // A host error from the execute call becomes AfterEffectsAEGPException, and no handle is
    // locked.
    EXPECT_THROW(run("go();"), ae::AfterEffectsAEGPException);
    EXPECT_EQ(host.log().count("AEGP_LockMemHandle"), 0);
}

TEST_F(ScriptTest, FailedUnlockStillFreesBothHandles)
{
    host.scripts().answer("go();", "fine");
    // A failing unlock does not stop the frees: both handles are freed, and then the host error is
    // raised.
    host.log().failOn("AEGP_UnlockMemHandle", A_Err_PARAMETER);
    EXPECT_THROW(run("go();"), ae::AfterEffectsAEGPException);
    EXPECT_EQ(host.log().count("AEGP_FreeMemHandle"), 2);
}

// Undo groups -------------------------------------------------------------------------------------

class CapturingWriter : public logging::Writer {
public:
    void write(logging::Severity severity, std::string_view message, std::string_view tag,
               const std::exception_ptr& exception) override
    {
        // Log writes may come from more than one thread, so records is only touched under the
        // mutex.
        std::lock_guard lock(mutex);
        records.push_back({severity, std::string(tag), std::string(message), exception});
    }
    struct Record {
        logging::Severity severity;
        std::string tag;
        std::string message;
        std::exception_ptr exception;
    };
    std::mutex mutex;
    std::vector<Record> records;
};

class UndoTest : public aetest::HostFixture {
protected:
    // All log output goes only to the capturing writer for the duration of the test.
    void SetUp() override { logging::setWriters({writer}); }
    void TearDown() override
    {
        // The default writer is restored before the fixture tears down, so later tests do not log
        // into this test's writer.
        logging::setWriters({logging::defaultWriter()});
        HostFixture::TearDown();
    }
    void undo(const std::function<void()>& block)
    {
        ae::SuitesProvider suites(basic(), lifetime.lifetime());
        // The group name carries non-ASCII text, which the host must receive intact.
        ae::aegp::undo(suites, "Track ü", block);
    }
    std::shared_ptr<CapturingWriter> writer = std::make_shared<CapturingWriter>();
};

TEST_F(UndoTest, BlockRunsInsideTheNamedGroup)
{
    // The -1 sentinel shows whether the block ran; exactly one group is open inside the block and
    // none after it.
    int openWhileRunning = -1;
    undo([&] { openWhileRunning = host.openUndoGroups; });
    EXPECT_EQ(openWhileRunning, 1);
    EXPECT_EQ(host.openUndoGroups, 0);
    EXPECT_THAT(host.undoGroups, ElementsAre("Track ü"));
    EXPECT_TRUE(writer->records.empty());
}

TEST_F(UndoTest, OrdinaryFailureIsLoggedAndSwallowedAfterTheGroupEnds)
{
    // An ordinary exception is not rethrown. It is logged once at Error under the wrappers' tag,
    // with an empty message and the exception attached.
    undo([] { throw utils::IllegalStateException("block failed"); });
    EXPECT_EQ(host.openUndoGroups, 0);
    ASSERT_EQ(writer->records.size(), 1u);
    const auto& record = writer->records[0];
    EXPECT_EQ(record.severity, logging::Severity::Error);
    EXPECT_EQ(record.tag, "io.corvane.ae.aegp");
    EXPECT_EQ(record.message, "");
    try {
        std::rethrow_exception(record.exception);
    } catch (const utils::IllegalStateException& e) {
        EXPECT_STREQ(e.what(), "block failed");
    }
}

TEST_F(UndoTest, FatalFailureEndsTheGroupAndGoesOnUnlogged)
{
    // bad_alloc is treated as fatal: the group is still ended once, the exception propagates, and
    // nothing is logged.
    EXPECT_THROW(undo([] { throw std::bad_alloc(); }), std::bad_alloc);
    EXPECT_EQ(host.openUndoGroups, 0);
    EXPECT_EQ(host.log().count("AEGP_EndUndoGroup"), 1);
    EXPECT_TRUE(writer->records.empty());
}

TEST_F(UndoTest, FatalFailureWinsOverAFailingGroupEnd)
{
    host.log().failOn("AEGP_EndUndoGroup", A_Err_GENERIC);
    // The bad_alloc is what propagates, not the host error from the failing group end.
    EXPECT_THROW(undo([] { throw std::bad_alloc(); }), std::bad_alloc);
    // The host kept the group open; close it so the ledger can end at zero.
    ae::SuitesProvider suites(basic(), lifetime.lifetime());
    EXPECT_EQ(suites.aegpUtilitySuite6().AEGP_EndUndoGroup(), A_Err_NONE);
}

TEST_F(UndoTest, FailingStartRunsNothing)
{
    // When the group cannot be started, the block never runs and no end is attempted.
    host.log().failOn("AEGP_StartUndoGroup", A_Err_GENERIC);
    bool ran = false;
    EXPECT_THROW(undo([&] { ran = true; }), ae::AfterEffectsAEGPException);
    EXPECT_FALSE(ran);
    EXPECT_EQ(host.log().count("AEGP_EndUndoGroup"), 0);
}

TEST_F(UndoTest, FailingEndRaisesTheHostError)
{
    host.log().failOn("AEGP_EndUndoGroup", A_Err_GENERIC);
    // After a normal block, a failing group end surfaces as the host error; the manual end below
    // closes the group that was left open.
    EXPECT_THROW(undo([] {}), ae::AfterEffectsAEGPException);
    ae::SuitesProvider suites(basic(), lifetime.lifetime());
    EXPECT_EQ(suites.aegpUtilitySuite6().AEGP_EndUndoGroup(), A_Err_NONE);
}

} // namespace
