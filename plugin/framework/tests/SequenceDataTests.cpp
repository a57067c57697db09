/*
 * Tests the framework's sequence-data commands (setup, resetup, flatten, get-flattened and
 * setdown) and the reading of an instance's live record, all through a test effect registered with
 * the simulated host. The effect hands each command to the framework with a fixed session key and
 * runs it through runTestCommand, so failures land in lastFailure instead of escaping. Completely
 * General serves as a hook where the test's inspect callback reads the live record. The tests
 * drive the host by applying, duplicating, flattening, setting up again and removing instances,
 * then check the flat JSON bytes, handle disposal in the ledger, the session rule for
 * resetableExtra, instance object handles, and the refusal of foreign or damaged bytes.
 */
#include "framework/SequenceData.h"

#include "FrameworkFixture.h"
#include "TestCommand.h"
#include "framework/EffectScheduler.h"
#include "framework/InstanceObjects.h"
#include "log/Facade.h"
#include "utils/DynamicJson.h"
#include "utils/Exceptions.h"
#include "utils/ObjectHandles.h"
#include "utils/StableReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

using utils::Dynamic;

// This run's key, passed to setup and resetup. Flat data that carries the same key keeps its
// resetableExtra, while flat data with another key or no key loses it.
constexpr std::int64_t sessionKey = -4'611'686'018'427'387'905LL;

Dynamic::Primitive text(const std::string& value)
{
    return Dynamic::Primitive::ofString(value);
}

// What the test effect does on Completely General: a look at the instance's live record.
std::function<void(const ae::InData&)> inspect;
// Set by each command; TearDown expects it to be null once the project has closed.
std::exception_ptr lastFailure;

// A test effect whose sequence commands are the ones under test. Like every entry point it lets no
// exception out; the failure is kept for the test.
PF_Err testEffectMain(PF_Cmd cmd, PF_InData* in, PF_OutData* out, PF_ParamDef**, PF_LayerDef*, void*)
{
    // Cleared first, so that it holds only the failure of the latest command.
    lastFailure = nullptr;
    return frameworktest::runTestCommand(lastFailure, [&](const utils::Lifetime& command) {
        const ae::InData inData(in);
        const ae::OutData outData(out);
        switch (cmd) {
        case PF_Cmd_SEQUENCE_SETUP:
            framework::sequenceSetup(sessionKey, inData, outData, command);
            break;
        case PF_Cmd_SEQUENCE_RESETUP:
            framework::sequenceResetup(sessionKey, inData, outData, command);
            break;
        case PF_Cmd_SEQUENCE_FLATTEN:
            framework::sequenceFlatten(inData, outData, command);
            break;
        case PF_Cmd_GET_FLATTENED_SEQUENCE_DATA:
            framework::getFlattenedData(inData, outData, command);
            break;
        case PF_Cmd_SEQUENCE_SETDOWN:
            framework::sequenceSetdown(inData, outData, command);
            break;
        // Not a sequence command: it serves as a hook so the test reads the record inside a
        // command, as effect code would.
        case PF_Cmd_COMPLETELY_GENERAL:
            inspect(inData);
            break;
        default:
            break;
        }
    });
}

class CapturingWriter : public logging::Writer {
public:
    void write(logging::Severity severity, std::string_view message, std::string_view tag,
               const std::exception_ptr&) override
    {
        std::lock_guard lock(mutex);
        // Only errors are kept; the resetup failure tests count them and look inside them.
        if (severity == logging::Severity::Error) {
            errors.push_back(std::string(tag) + ": " + std::string(message));
        }
    }
    std::mutex mutex;
    std::vector<std::string> errors;
};

class SequenceDataTest : public frameworktest::FrameworkFixture {
protected:
    void SetUp() override
    {
        writer = std::make_shared<CapturingWriter>();
        logging::setWriters({writer});
        type = &host.registerEffect("Sequence", testEffectMain);
        host.setUpType(*type);
    }
    void TearDown() override
    {
        // Closing the project can send further commands, and a failure in any of them shows up in
        // lastFailure.
        host.closeProject();
        EXPECT_EQ(lastFailure, nullptr) << "the project closed with a failure";
        logging::setWriters({logging::defaultWriter()});
        // inspect captures test locals by reference, so clearing it keeps a stale callback from
        // running after the test.
        inspect = nullptr;
        FrameworkFixture::TearDown();
    }

    hostsim::EffectInstance& apply() { return host.applyEffect(layer, *type); }

    // The live record of the instance, read inside a command as effect code reads it.
    std::shared_ptr<framework::EcwPluginData> record(hostsim::EffectInstance& fx)
    {
        std::shared_ptr<framework::EcwPluginData> found;
        // The lambda writes into the local above, which is valid only while the run call below is
        // in progress.
        inspect = [&found](const ae::InData& inData) { found = framework::ecwPluginData(inData); };
        EXPECT_EQ(host.run(PF_Cmd_COMPLETELY_GENERAL, &fx), PF_Err_NONE);
        return found;
    }

    // An instance that the host sets up again from flat bytes (a reopened project).
    hostsim::EffectInstance& resetupFrom(const std::string& bytes)
    {
        hostsim::EffectInstance& fx = host.addInstance(layer, *type);
        // The bytes, with a NUL if the caller appended one, go into a fresh host handle the way a
        // saved project would hand them over.
        fx.sequenceData = host.newHandle(bytes.size());
        std::memcpy(*fx.sequenceData, bytes.data(), bytes.size());
        host.run(PF_Cmd_SEQUENCE_RESETUP, &fx);
        return fx;
    }

    std::string bytesOf(PF_Handle handle)
    {
        // Uses the size the host reports for the handle, so a trailing NUL is kept in the string.
        const A_HandleSize size = host.suites().handle.host_get_handle_size(handle);
        return std::string(static_cast<const char*>(*handle), size);
    }

    std::shared_ptr<CapturingWriter> writer;
    // These members are built after the fixture base, so the host already exists when the comp and
    // the layer are added.
    hostsim::Comp& comp = host.project().addComp("Comp", 64, 36, {1, 30});
    hostsim::Layer& layer = host.project().addLayer(comp, "Clip");
    hostsim::EffectType* type = nullptr;
};

TEST_F(SequenceDataTest, NewInstanceFlattenedAtOnceHoldsOnlyItsSessionKey)
{
    hostsim::EffectInstance& fx = apply();
    const PF_Handle live = fx.sequenceData;
    // A weak pointer lets the last check tell whether flatten let go of the live record.
    std::weak_ptr<framework::EcwPluginData> setUp = record(fx);
    ASSERT_FALSE(setUp.expired());

    ASSERT_EQ(host.run(PF_Cmd_SEQUENCE_FLATTEN, &fx), PF_Err_NONE);

    const std::string expected = "{\"sessionKey\":-4611686018427387905}";
    // The flat form is JSON text followed by a NUL; with nothing stored, only the session key is
    // written, with no false flag and no empty maps.
    EXPECT_EQ(bytesOf(fx.sequenceData), expected + '\0');
    // Flatten swaps the live handle for a flat one: exactly one handle is disposed, the old one,
    // and the record loses its last reference.
    EXPECT_EQ(host.log().calls("host_dispose_handle").size(), 1u);
    EXPECT_FALSE(host.ledger().holds("pf handle", live));
    EXPECT_TRUE(setUp.expired()) << "the live handle's reference was not released";
}

TEST_F(SequenceDataTest, SettingDownAFlattenedInstanceDisposesTheFlatHandle)
{
    hostsim::EffectInstance& fx = apply();
    ASSERT_EQ(host.run(PF_Cmd_SEQUENCE_FLATTEN, &fx), PF_Err_NONE);
    const PF_Handle flat = fx.sequenceData;

    // Setdown of flat data disposes the flat handle without a failure.
    host.removeEffect(fx);

    EXPECT_EQ(lastFailure, nullptr);
    EXPECT_FALSE(host.ledger().holds("pf handle", flat));
}

TEST_F(SequenceDataTest, GetFlattenedHandsOverACopyAndKeepsTheLiveRecord)
{
    hostsim::EffectInstance& fx = apply();
    const PF_Handle live = fx.sequenceData;
    const std::shared_ptr<framework::EcwPluginData> before = record(fx);
    // "before" is put in ahead of get-flattened and "after" behind it: the copy holds only the
    // first, while the live record, still the same object, gains the second.
    before->extra.put(text("before"), Dynamic::Primitive::ofInt(1));

    ASSERT_EQ(host.run(PF_Cmd_GET_FLATTENED_SEQUENCE_DATA, &fx), PF_Err_NONE);
    before->extra.put(text("after"), Dynamic::Primitive::ofInt(2));

    const std::string expected = R"({"sessionKey":-4611686018427387905,"extra":{"content":[)"
                                 R"({"type":"io.corvane.utils.Dynamic.Primitive","string":"before"},)"
                                 R"({"type":"io.corvane.utils.Dynamic.Primitive","int":1}]}})";
    EXPECT_EQ(host.lastFlattenedSequenceData(), expected + '\0');
    // The instance keeps its live handle; only a copy went to the host.
    EXPECT_EQ(fx.sequenceData, live);
    const std::shared_ptr<framework::EcwPluginData> after = record(fx);
    EXPECT_EQ(after, before);
    EXPECT_EQ(after->extra.get(text("after")), Dynamic(Dynamic::Primitive::ofInt(2)));
}

TEST_F(SequenceDataTest, EveryReaderOfAnInstanceGetsTheSameRecord)
{
    hostsim::EffectInstance& first = apply();
    hostsim::EffectInstance& second = apply();
    const auto a = record(first);
    // A later read of the same instance sees the change, but the second instance does not: each
    // instance has its own record.
    a->doNotUpdateUI = true;
    EXPECT_EQ(record(first), a);
    EXPECT_TRUE(record(first)->doNotUpdateUI);
    EXPECT_NE(record(second), a);
    EXPECT_FALSE(record(second)->doNotUpdateUI);
}

TEST_F(SequenceDataTest, ResetupAppliesTheSessionRule)
{
    // A map's content is a flat list of alternating keys and values; here it holds one key with a
    // null value.
    const std::string extra = R"({"content":[{"type":"io.corvane.utils.Dynamic.Primitive","string":"kept"},null]})";
    const std::string session = R"({"content":[{"type":"io.corvane.utils.Dynamic.Primitive","string":"job"},null]})";
    const std::string sameKey = std::to_string(sessionKey);
    struct Case {
        const char* name;
        std::string text;
        bool doNotUpdateUI;
        bool keepsExtra;
        bool keepsResetableExtra;
    };
    // Unknown keys are skipped and missing fields take their defaults. extra is kept whenever it
    // is present, resetableExtra only when the stored key equals sessionKey, and in every case the
    // record ends up with this run's key.
    const std::vector<Case> cases = {
        {"empty object", "{}", false, false, false},
        {"unknown key", R"({"unknown":{"deep":[1,2]},"doNotUpdateUI":true})", true, false, false},
        {"same session",
         R"({"resetableExtra":)" + session + R"(,"extra":)" + extra + R"(,"sessionKey":)" + sameKey + "}", false, true,
         true},
        {"other session",
         R"({"sessionKey":12,"doNotUpdateUI":true,"extra":)" + extra + R"(,"resetableExtra":)" + session + "}", true,
         true, false},
        {"no session", R"({"extra":)" + extra + R"(,"resetableExtra":)" + session + "}", false, true, false},
    };
    for (const Case& c : cases) {
        // The NUL is appended because flatten writes the text NUL-terminated.
        hostsim::EffectInstance& fx = resetupFrom(c.text + '\0');
        ASSERT_EQ(lastFailure, nullptr) << c.name;
        const auto data = record(fx);
        ASSERT_NE(data, nullptr) << c.name;
        EXPECT_EQ(data->sessionKey, sessionKey) << c.name;
        EXPECT_EQ(data->doNotUpdateUI, c.doNotUpdateUI) << c.name;
        EXPECT_EQ(data->extra.containsKey(text("kept")), c.keepsExtra) << c.name;
        EXPECT_EQ(data->resetableExtra.containsKey(text("job")), c.keepsResetableExtra) << c.name;
        EXPECT_EQ(data->resetableExtra.size(), c.keepsResetableExtra ? 1u : 0u) << c.name;
    }
}

TEST_F(SequenceDataTest, ResetupWithoutSequenceDataSetsUpAFreshRecord)
{
    hostsim::EffectInstance& fx = host.addInstance(layer, *type);
    // An instance with no sequence data is set up with a fresh record (this run's key, false and
    // two empty maps) instead of failing.
    ASSERT_EQ(host.run(PF_Cmd_SEQUENCE_RESETUP, &fx), PF_Err_NONE);
    ASSERT_NE(fx.sequenceData, nullptr);
    EXPECT_EQ(*record(fx), framework::EcwPluginData(sessionKey, false, Dynamic::Map(), Dynamic::Map()));
}

TEST_F(SequenceDataTest, DuplicatingInTheSameRunKeepsBothMaps)
{
    hostsim::EffectInstance& source = apply();
    record(source)->extra.put(text("saved"), text("yes"));
    record(source)->resetableExtra.put(text("run"), text("yes"));

    // Within one run the duplicate gets an equal but separate record, with both maps included.
    hostsim::EffectInstance& copy = host.duplicateEffect(source);

    const auto original = record(source);
    const auto duplicate = record(copy);
    EXPECT_NE(original, duplicate);
    EXPECT_EQ(*original, *duplicate);
    EXPECT_EQ(duplicate->resetableExtra.get(text("run")), Dynamic(text("yes")));
    EXPECT_EQ(duplicate->extra.get(text("saved")), Dynamic(text("yes")));
}

// Whichever of the two the host sets up again first from the flattened data.
const hostsim::Host::ResetupOrder bothOrders[] = {hostsim::Host::ResetupOrder::SourceFirst,
                                                  hostsim::Host::ResetupOrder::CopyFirst};

std::string nameOf(hostsim::Host::ResetupOrder order)
{
    return order == hostsim::Host::ResetupOrder::SourceFirst ? "source first" : "copy first";
}

TEST_F(SequenceDataTest, ADuplicateDoesNotInheritItsSourcesJob)
{
    framework::IdleManager manager;
    // Builds a scheduler over the map stored under the scheduler key in resetableExtra, creating
    // that map on first use; the test relies on calls for the same instance seeing the same job.
    const auto schedulerOf = [&manager](const std::shared_ptr<framework::EcwPluginData>& data) {
        const Dynamic map = data->resetableExtra.getOrPut(framework::EffectScheduler::Companion::effectSchedulerKey(),
                                                          [] { return Dynamic::Map(); });
        return framework::EffectScheduler(map.toMap(), manager);
    };
    for (const hostsim::Host::ResetupOrder order : bothOrders) {
        SCOPED_TRACE(nameOf(order));
        hostsim::EffectInstance& source = apply();
        // A job that runs until it is cancelled.
        schedulerOf(record(source)).schedule([](const utils::Lifetime&) -> framework::Task<> {
            for (;;) {
                co_await framework::yieldToIdle();
            }
        });
        const std::optional<framework::JobID> job = schedulerOf(record(source)).currentJobID();
        ASSERT_TRUE(job);

        hostsim::EffectInstance& copy = host.duplicateEffect(source, order);

        // resetableExtra is carried over within the run, yet the duplicate has no current job and
        // isn't busy.
        EXPECT_EQ(schedulerOf(record(copy)).currentJobID(), std::nullopt) << "the duplicate is not busy";
        EXPECT_NO_THROW(schedulerOf(record(copy)).checkIfBusy());
        // Cancelling on the copy must not reach the source's job; idle runs the manager so that
        // any effect of the cancel would show.
        schedulerOf(record(copy)).cancelCurrent();
        manager.idle();
        EXPECT_EQ(schedulerOf(record(source)).currentJobID(), job) << "the source's job goes on";

        // Cancelling the source and idling once ends the endless job and leaves the job storage
        // empty for the next order.
        schedulerOf(record(source)).cancelCurrent();
        manager.idle();
        EXPECT_TRUE(framework::jobsStorage().empty());
    }
}

// A duplicate comes back with the numbers of its source's handles; the objects stay the source's, also
// when the source itself is flattened and set up again.
TEST_F(SequenceDataTest, ADuplicateNeitherReachesNorReleasesItsSourcesObjects)
{
    for (const hostsim::Host::ResetupOrder order : bothOrders) {
        SCOPED_TRACE(nameOf(order));
        hostsim::EffectInstance& source = apply();
        const auto object = std::make_shared<int>(7);
        // The copy inherits the handle's number but gets a token of its own, so it can neither
        // resolve nor release the source's object.
        const utils::ObjectHandle handle =
            framework::createInstanceObjectHandle(record(source)->resetableExtra, object);
        const std::optional<std::int64_t> token = framework::instanceToken(record(source)->resetableExtra);
        const auto resolved = [&](hostsim::EffectInstance& fx) {
            return framework::resolveInstanceObjectHandle<int>(record(fx)->resetableExtra, handle);
        };

        hostsim::EffectInstance& copy = host.duplicateEffect(source, order);
        EXPECT_EQ(resolved(source), object);
        EXPECT_EQ(framework::instanceToken(record(source)->resetableExtra), token) << "the source keeps its token";
        EXPECT_EQ(resolved(copy), nullptr);
        EXPECT_EQ(framework::releaseInstanceObjectHandle<int>(record(copy)->resetableExtra, handle), nullptr);
        EXPECT_EQ(resolved(source), object) << "the copy released nothing";
        EXPECT_NE(framework::instanceToken(record(copy)->resetableExtra), token);

        // Flattening and setting up the source alone keeps its token, so its handle still
        // resolves; releasing returns the object, and after that nothing resolves.
        host.run(PF_Cmd_SEQUENCE_FLATTEN, &source);
        host.run(PF_Cmd_SEQUENCE_RESETUP, &source);
        EXPECT_EQ(resolved(source), object) << "set up again alone, the source keeps its token";
        EXPECT_EQ(framework::releaseInstanceObjectHandle<int>(record(source)->resetableExtra, handle), object);
        EXPECT_EQ(resolved(source), nullptr);
    }
}

// At Setdown an instance ends the objects it made to be ended then, and only those of its own: a
// duplicate's object stays, as does an object the instance keeps without an ending.
TEST_F(SequenceDataTest, SetdownEndsTheInstancesOwnObjectsMadeToBeEnded)
{
    hostsim::EffectInstance& source = apply();
    std::vector<int> ended;
    // Counting the live handles first lets the later checks compare against this figure rather
    // than an absolute one.
    const std::size_t before = utils::liveObjectHandles();
    const auto endedWith = [&ended](int& object) { ended.push_back(object); };
    framework::createInstanceObjectHandleEndedAtSetdown(record(source)->resetableExtra, std::make_shared<int>(1),
                                                        endedWith);
    const utils::ObjectHandle plain =
        framework::createInstanceObjectHandle(record(source)->resetableExtra, std::make_shared<int>(2));
    hostsim::EffectInstance& copy = host.duplicateEffect(source);
    framework::createInstanceObjectHandleEndedAtSetdown(record(copy)->resetableExtra, std::make_shared<int>(3),
                                                        endedWith);
    const utils::ObjectHandle released = framework::createInstanceObjectHandleEndedAtSetdown(
        record(source)->resetableExtra, std::make_shared<int>(4), endedWith);
    // Released before setdown, object 4 is no longer the instance's to end.
    framework::releaseInstanceObjectHandle<int>(record(source)->resetableExtra, released);

    host.removeEffect(source);
    EXPECT_EQ(ended, std::vector<int>{1}) << "released before, 4 is not ended";
    // Two handles are still live: the plain object 2, made without an ending, and the copy's
    // object 3.
    EXPECT_EQ(utils::liveObjectHandles(), before + 2) << "the plain object and the copy's";
    utils::releaseObjectHandle(plain);
    host.removeEffect(copy);
    EXPECT_EQ(ended, (std::vector<int>{1, 3}));
    EXPECT_EQ(utils::liveObjectHandles(), before);
}

// The host may set an instance down while its data is flat (flattened, not set up again yet): its
// objects are ended all the same, and still only its own. Flat bytes copied from its handle hold its
// token but are not its data: setting them down ends nothing of it.
TEST_F(SequenceDataTest, SetdownOfAFlatInstanceEndsItsOwnObjectsAndNoOther)
{
    hostsim::EffectInstance& source = apply();
    hostsim::EffectInstance& copy = host.duplicateEffect(source);
    std::vector<int> ended;
    const std::size_t before = utils::liveObjectHandles();
    const auto endedWith = [&ended](int& object) { ended.push_back(object); };
    framework::createInstanceObjectHandleEndedAtSetdown(record(source)->resetableExtra, std::make_shared<int>(1),
                                                        endedWith);
    const utils::ObjectHandle copys = framework::createInstanceObjectHandleEndedAtSetdown(
        record(copy)->resetableExtra, std::make_shared<int>(2), endedWith);
    ASSERT_EQ(host.run(PF_Cmd_SEQUENCE_FLATTEN, &source), PF_Err_NONE);
    ASSERT_EQ(host.run(PF_Cmd_SEQUENCE_FLATTEN, &copy), PF_Err_NONE);

    // A new instance holding a byte copy of the source's flat data carries the source's token, yet
    // setting it down must end none of the source's objects.
    hostsim::EffectInstance& bytesOfTheSource = host.addInstance(layer, *type);
    const std::string flat = bytesOf(source.sequenceData);
    bytesOfTheSource.sequenceData = host.newHandle(flat.size());
    std::memcpy(*bytesOfTheSource.sequenceData, flat.data(), flat.size());
    host.removeEffect(bytesOfTheSource);
    EXPECT_TRUE(ended.empty()) << "a copy of the source's flat bytes is not the source";

    // The source, still flat, is set down: its own object 1 is ended while the copy's object 2
    // stays.
    host.removeEffect(source);
    EXPECT_EQ(ended, std::vector<int>{1});
    EXPECT_EQ(utils::liveObjectHandles(), before + 1) << "the copy's object only";

    // The copy is set up again and its handle still resolves, so the flat state kept the object;
    // setting it down flat afterwards ends object 2.
    ASSERT_EQ(host.run(PF_Cmd_SEQUENCE_RESETUP, &copy), PF_Err_NONE);
    EXPECT_NE(framework::resolveInstanceObjectHandle<int>(record(copy)->resetableExtra, copys), nullptr);
    ASSERT_EQ(host.run(PF_Cmd_SEQUENCE_FLATTEN, &copy), PF_Err_NONE);
    host.removeEffect(copy);
    EXPECT_EQ(ended, (std::vector<int>{1, 2}));
    EXPECT_EQ(utils::liveObjectHandles(), before);
}

TEST_F(SequenceDataTest, ResetupReadsNoFurtherThanTheHandleWhenTheNulIsMissing)
{
    // The handle's memory goes on past its end with more text: a reader that looks for the NUL
    // alone reads "{}" followed by garbage.
    hostsim::EffectInstance& fx = host.addInstance(layer, *type);
    const std::string bytes = std::string("{}") + "  , garbage" + '\0';
    fx.sequenceData = host.newHandle(bytes.size());
    std::memcpy(*fx.sequenceData, bytes.data(), bytes.size());
    PF_Handle handle = fx.sequenceData;
    // The handle shrinks to 2 bytes: the bytes after "{}" are still in memory but lie beyond the
    // handle's size, and there is no NUL within it. The next check makes sure the instance still
    // points at the same handle.
    ASSERT_EQ(host.suites().handle.host_resize_handle(2, &handle), PF_Err_NONE);
    ASSERT_EQ(handle, fx.sequenceData);

    ASSERT_EQ(host.run(PF_Cmd_SEQUENCE_RESETUP, &fx), PF_Err_NONE);

    EXPECT_EQ(lastFailure, nullptr);
    // Only "{}" is read, so there is no failure and the record is a fresh one with this run's key.
    EXPECT_EQ(record(fx)->sessionKey, sessionKey);
}

TEST_F(SequenceDataTest, FailedResetupLogsTheTextSetsUpAFreshRecordAndReportsTheError)
{
    // A session key given as a string is a JSON type error.
    hostsim::EffectInstance& fx = resetupFrom(std::string(R"({"sessionKey":"7"})") + '\0');

    ASSERT_NE(lastFailure, nullptr);
    EXPECT_THROW(std::rethrow_exception(lastFailure), utils::JsonException);
    // Exactly one error line, and it holds the raw text; the instance still gets a fresh record
    // and can be flattened.
    ASSERT_EQ(writer->errors.size(), 1u);
    EXPECT_NE(writer->errors[0].find(R"({"sessionKey":"7"})"), std::string::npos) << writer->errors[0];
    EXPECT_EQ(*record(fx), framework::EcwPluginData(sessionKey, false, Dynamic::Map(), Dynamic::Map()));
    ASSERT_EQ(host.run(PF_Cmd_SEQUENCE_FLATTEN, &fx), PF_Err_NONE);
}

TEST_F(SequenceDataTest, AnEmptyHandleIsTextThatCantBeReadAndTheInstanceGoesOnWithAFreshRecord)
{
    // A damaged project may hand over a handle without a single byte, whose bytes have no address.
    hostsim::EffectInstance& fx = host.addInstance(layer, *type);
    fx.sequenceData = host.newHandle(0);

    // The return code isn't checked here; the failure shows in lastFailure.
    host.run(PF_Cmd_SEQUENCE_RESETUP, &fx);

    ASSERT_NE(lastFailure, nullptr);
    EXPECT_THROW(std::rethrow_exception(lastFailure), utils::JsonException);
    EXPECT_EQ(writer->errors.size(), 1u);
    EXPECT_EQ(*record(fx), framework::EcwPluginData(sessionKey, false, Dynamic::Map(), Dynamic::Map()));
}

TEST_F(SequenceDataTest, AFailedResetupLogsTheTextEscapedAndCut)
{
    // A project's text may carry terminal controls and be of any length.
    const std::string text = "{\"x\":\"\x1B[2J\n" + std::string(100'000, 'a');
    resetupFrom(text + '\0');

    ASSERT_NE(lastFailure, nullptr);
    ASSERT_EQ(writer->errors.size(), 1u);
    const std::string& line = writer->errors[0];
    // ESC and newline must appear as \xHH escapes, and only a prefix of the text is logged, so the
    // line stays under 2,000 characters.
    EXPECT_EQ(line.find_first_of("\x1B\n"), std::string::npos) << "raw control characters";
    EXPECT_NE(line.find(R"({"x":"\x1B[2J\x0Aaaa)"), std::string::npos) << line.substr(0, 200);
    EXPECT_NE(line.find("... (100011 bytes)"), std::string::npos);
    EXPECT_LT(line.size(), 2'000u);
}

TEST_F(SequenceDataTest, FlattenOfARecordThatCantBeWrittenLeavesItLive)
{
    hostsim::EffectInstance& fx = apply();
    const PF_Handle live = fx.sequenceData;
    const auto data = record(fx);
    // A NaN float has no JSON form, so writing the record fails.
    data->extra.put(text("bad"), Dynamic::Primitive::ofFloat(std::numeric_limits<float>::quiet_NaN()));

    // A failed flatten returns an error and keeps the live handle and the record, and a later
    // flatten succeeds once the bad value is gone.
    EXPECT_NE(host.run(PF_Cmd_SEQUENCE_FLATTEN, &fx), PF_Err_NONE);
    EXPECT_THROW(std::rethrow_exception(lastFailure), utils::JsonException);

    EXPECT_EQ(fx.sequenceData, live);
    EXPECT_EQ(record(fx), data);
    data->extra.remove(text("bad"));
    EXPECT_EQ(host.run(PF_Cmd_SEQUENCE_FLATTEN, &fx), PF_Err_NONE);
}

class SequenceCommandTest : public frameworktest::FrameworkFixture {
protected:
    ae::InData inData() { return ae::InData(&inRecord); }
    ae::OutData outData() { return ae::OutData(&outRecord); }

    // Zero-initialised, so sequence_data starts out null and the checks can see whether a command
    // set it.
    PF_OutData outRecord{};
};

// Eight bytes that a project (a colleague's, or a damaged one) may hold where a live handle would hold
// a reference: none of them is one this plug-in issued.
std::vector<std::pair<const char*, std::string>> foreignEightBytes()
{
    // Copies the 8 bytes stored at the given address.
    const auto bytesOf = [](const void* value) { return std::string(static_cast<const char*>(value), 8); };
    static const int somewhere = 0;
    const void* address = &somewhere;
    // A reference that is made and then disposed straight away: its bytes have the form of one
    // this plug-in issued, but they name nothing live.
    void* released = utils::newStableReference(std::make_shared<framework::EcwPluginData>());
    utils::disposeStableReference(released);
    return {
        {"zeros", std::string(8, '\0')},
        {"flat object", std::string(R"({"a":1})") + '\0'},
        {"flat array", std::string("[1,2,3]") + '\0'},
        {"leading blanks", std::string("  {}   ") + '\0'},
        {"damaged", "\xFF\x13\x80\x7F\x01\xFE\x00\x42"},
        {"an address", bytesOf(&address)},
        {"a released reference", bytesOf(&released)},
    };
}

TEST_F(SequenceCommandTest, MissingHandleOrForeignBytesAreANullReferenceError)
{
    const std::vector<std::pair<const char*, std::function<void()>>> readers = {
        {"flatten", [&] { framework::sequenceFlatten(inData(), outData(), lifetime.lifetime()); }},
        {"get flattened", [&] { framework::getFlattenedData(inData(), outData(), lifetime.lifetime()); }},
        {"read", [&] { framework::ecwPluginData(inData()); }},
    };
    // "none" stands for an instance that has no sequence data at all.
    std::vector<std::pair<std::string, PF_Handle>> handles = {{"none", nullptr}};
    for (const auto& [shape, bytes] : foreignEightBytes()) {
        const PF_Handle handle = host.newHandle(bytes.size());
        std::memcpy(*handle, bytes.data(), bytes.size());
        handles.emplace_back(shape, handle);
    }
    for (const auto& [name, read] : readers) {
        for (const auto& [shape, handle] : handles) {
            inRecord.sequence_data = handle;
            // Every reader, given any of these, throws NullReferenceException and leaves the
            // output handle unset.
            EXPECT_THROW(read(), utils::NullReferenceException) << name << ", " << shape;
            EXPECT_EQ(outRecord.sequence_data, nullptr) << name << ", " << shape;
        }
    }
    // The test made these handles, so it disposes them itself, skipping the null one.
    for (const auto& [shape, handle] : handles) {
        if (handle) {
            host.suites().handle.host_dispose_handle(handle);
        }
    }
}

TEST_F(SequenceCommandTest, SetdownOfForeignBytesOnlyDisposesTheHandle)
{
    // A live instance elsewhere: setting down foreign bytes must leave its record alone.
    for (const auto& [shape, bytes] : foreignEightBytes()) {
        const PF_Handle handle = host.newHandle(bytes.size());
        std::memcpy(*handle, bytes.data(), bytes.size());
        inRecord.sequence_data = handle;
        outRecord.sequence_data = handle;
        // Setdown of foreign bytes must not throw; it disposes the handle and clears both the in
        // and out sequence_data.
        EXPECT_NO_THROW(framework::sequenceSetdown(inData(), outData(), lifetime.lifetime())) << shape;
        EXPECT_FALSE(host.ledger().holds("pf handle", handle)) << shape;
        EXPECT_EQ(inRecord.sequence_data, nullptr) << shape;
        EXPECT_EQ(outRecord.sequence_data, nullptr) << shape;
    }
}

TEST_F(SequenceCommandTest, SetdownWithoutSequenceDataDoesNothing)
{
    inRecord.sequence_data = nullptr;
    EXPECT_NO_THROW(framework::sequenceSetdown(inData(), outData(), lifetime.lifetime()));
    // With nothing to set down, no host call is made at all.
    EXPECT_TRUE(host.log().calls().empty());
}

} // namespace
