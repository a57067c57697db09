/*
 * Exercises handleArbitrary end to end against the simulated host of HostFixture. Each helper
 * fills one PF_ArbParamsExtra, runs it on a lifetime of its own as the effect's dispatcher would,
 * and returns what the command wrote. SetUp makes three handler references: the boolean handler,
 * the string handler and a test handler whose values may be null. TearDown disposes them. A
 * capturing writer replaces the default log writer for each test, so messages can be checked by
 * severity and tag. The tests cover flat and printed forms, reading, interpolation, compare codes,
 * disposal, error 512 on missing host pointers, buffer bounds, command logging, and that failures
 * leave no host handle or lock behind.
 */
#include "ae/HostErrors.h"
#include "ae/arbitrary/Arbitrary.h"
#include "ae/arbitrary/HandleArbitrary.h"
#include "ae/arbitrary/Handlers.h"

#include "HostFixture.h"

#include "log/Facade.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <utility>

namespace {

using ae::arbitrary::Order;

// One captured log record.
struct LogLine {
    logging::Severity severity;
    std::string tag;
    std::string message;
};

class CapturingWriter : public logging::Writer {
public:
    void write(logging::Severity severity, std::string_view message, std::string_view tag,
               const std::exception_ptr&) override
    {
        // The lock guards lines against concurrent writes; the exception pointer is ignored.
        std::lock_guard lock(mutex);
        lines.push_back({severity, std::string(tag), std::string(message)});
    }
    std::mutex mutex;
    std::vector<LogLine> lines;
};

// Values that may be null; remembers what it was asked to dispose.
class NullableTextHandler final : public ae::arbitrary::IArbitraryParamHandler<std::shared_ptr<std::string>> {
public:
    using Value = std::shared_ptr<std::string>;
    Value clone(const Value& v) override { return v ? std::make_shared<std::string>(*v) : nullptr; }
    Order compare(const Value& a, const Value& b) override
    {
        // Null against anything is Equal only when both are null, else NotEqual; Less and Greater
        // are reserved for two present texts.
        if (!a || !b) {
            return a == b ? Order::Equal : Order::NotEqual;
        }
        return *a < *b ? Order::Less : *a > *b ? Order::Greater : Order::Equal;
    }
    Value deserialize(std::string_view text) override { return std::make_shared<std::string>(text); }
    // Records each value it is asked to dispose, null ones included.
    void dispose(const Value& v) override { disposed.push_back(v); }
    // A null value still takes one byte, for the NUL alone.
    std::uint32_t flatSize(const Value& v) override { return v ? static_cast<std::uint32_t>(v->size() + 1) : 1; }
    Value interpolate(const Value& a, const Value&, double) override { return a; }
    Value newValue() override
    {
        // made keeps the new value so a test can watch its lifetime.
        made = std::make_shared<std::string>("fresh");
        return made;
    }
    std::string serialize(const Value& v) override { return v ? *v : std::string(); }

    std::vector<Value> disposed;
    Value made;
};

// A handler whose operations fail, to see that no host handle is left behind.
class FailingHandler final : public ae::arbitrary::IArbitraryParamHandler<std::string> {
public:
    [[noreturn]] static std::string fail() { throw std::runtime_error("handler failed"); }
    std::string clone(const std::string&) override { return fail(); }
    Order compare(const std::string&, const std::string&) override { return Order::Equal; }
    std::string deserialize(std::string_view text) override { return std::string(text); }
    void dispose(const std::string&) override
    {
        // Disposal fails until a test sets failDispose to false.
        if (failDispose) {
            fail();
        }
    }
    std::uint32_t flatSize(const std::string& v) override { return static_cast<std::uint32_t>(v.size() + 1); }
    std::string interpolate(const std::string&, const std::string&, double) override { return fail(); }
    std::string newValue() override { return fail(); }
    std::string serialize(const std::string& v) override { return v; }
    bool failDispose = true;
};

class ArbitraryTest : public aetest::HostFixture {
protected:
    void SetUp() override
    {
        inRecord = host.makeInData(nullptr, nullptr, std::nullopt);
        writer = std::make_shared<CapturingWriter>();
        logging::setWriters({writer});
        // Debug level, so each command's name reaches the capturing writer.
        logging::setMinimumSeverity(logging::Severity::Debug);
        boolean = ae::arbitrary::handlerReference(std::make_shared<ae::arbitrary::BooleanArbitraryParamHandler>());
        text = ae::arbitrary::handlerReference(std::make_shared<ae::arbitrary::StringArbitraryParamHandler>());
        nullableHandler = std::make_shared<NullableTextHandler>();
        nullable = ae::arbitrary::handlerReference(nullableHandler);
    }
    void TearDown() override
    {
        // Each handler reference made in SetUp is disposed before the log settings are set back.
        for (void* refcon : {boolean, text, nullable}) {
            utils::disposeStableReference(refcon);
        }
        logging::setMinimumSeverity(logging::Severity::Info);
        logging::setWriters({logging::defaultWriter()});
        HostFixture::TearDown();
    }

    // One arbitrary-data command on a lifetime of its own, as the effect's dispatcher runs it.
    void run(PF_ArbParamsExtra& extra)
    {
        utils::LifetimeDefinition command;
        try {
            ae::arbitrary::handleArbitrary(ae::InData(&inRecord), &extra, command.lifetime());
        } catch (...) {
            // The command's lifetime ends on both paths, releasing what it allocated before the
            // failure goes on.
            command.terminate();
            throw;
        }
        command.terminate();
    }

    static PF_ArbParamsExtra request(A_long which, void* refcon)
    {
        // Zero-initialized, so every pointer a helper doesn't set stays null.
        PF_ArbParamsExtra extra{};
        extra.which_function = which;
        extra.u.new_func_params.refconPV = refcon; // every command's refcon sits at offset 8
        return extra;
    }

    PF_ArbitraryH newValue(void* refcon)
    {
        PF_ArbitraryH handle = nullptr;
        auto extra = request(PF_Arbitrary_NEW_FUNC, refcon);
        extra.u.new_func_params.arbPH = &handle;
        run(extra);
        return handle;
    }
    void dispose(void* refcon, PF_ArbitraryH handle)
    {
        auto extra = request(PF_Arbitrary_DISPOSE_FUNC, refcon);
        extra.u.dispose_func_params.arbH = handle;
        run(extra);
    }
    A_u_long flatSize(void* refcon, PF_ArbitraryH handle)
    {
        A_u_long size = 0;
        auto extra = request(PF_Arbitrary_FLAT_SIZE_FUNC, refcon);
        extra.u.flat_size_func_params.arbH = handle;
        extra.u.flat_size_func_params.flat_data_sizePLu = &size;
        run(extra);
        return size;
    }
    // The flat bytes, NUL included, in a buffer of exactly the flat size.
    std::string flatten(void* refcon, PF_ArbitraryH handle)
    {
        // Filled with '#' so bytes the command leaves untouched show up.
        std::string buffer(flatSize(refcon, handle), '#');
        auto extra = request(PF_Arbitrary_FLATTEN_FUNC, refcon);
        extra.u.flatten_func_params.arbH = handle;
        extra.u.flatten_func_params.buf_sizeLu = static_cast<A_u_long>(buffer.size());
        extra.u.flatten_func_params.flat_dataPV = buffer.data();
        run(extra);
        return buffer;
    }
    std::string print(void* refcon, PF_ArbitraryH handle)
    {
        A_u_long size = 0;
        auto sizeRequest = request(PF_Arbitrary_PRINT_SIZE_FUNC, refcon);
        sizeRequest.u.print_size_func_params.arbH = handle;
        sizeRequest.u.print_size_func_params.print_sizePLu = &size;
        run(sizeRequest);
        // The buffer is exactly the reported print size.
        std::string buffer(size, '#');
        auto extra = request(PF_Arbitrary_PRINT_FUNC, refcon);
        extra.u.print_func_params.arbH = handle;
        extra.u.print_func_params.print_sizeLu = size;
        extra.u.print_func_params.print_bufferPC = reinterpret_cast<A_char*>(buffer.data());
        run(extra);
        return buffer;
    }
    PF_ArbitraryH unflatten(void* refcon, const std::string& bytes, A_u_long size)
    {
        PF_ArbitraryH handle = nullptr;
        auto extra = request(PF_Arbitrary_UNFLATTEN_FUNC, refcon);
        extra.u.unflatten_func_params.buf_sizeLu = size;
        extra.u.unflatten_func_params.flat_dataPV = bytes.data();
        extra.u.unflatten_func_params.arbPH = &handle;
        run(extra);
        return handle;
    }
    PF_ArbitraryH unflatten(void* refcon, const std::string& text)
    {
        // Appends a NUL and counts it in the size, as a flat text from the host would have.
        return unflatten(refcon, text + '\0', static_cast<A_u_long>(text.size() + 1));
    }
    PF_ArbitraryH interpolate(void* refcon, PF_ArbitraryH left, PF_ArbitraryH right, double t)
    {
        PF_ArbitraryH handle = nullptr;
        auto extra = request(PF_Arbitrary_INTERP_FUNC, refcon);
        extra.u.interp_func_params.left_arbH = left;
        extra.u.interp_func_params.right_arbH = right;
        extra.u.interp_func_params.tF = t;
        extra.u.interp_func_params.interpPH = &handle;
        run(extra);
        return handle;
    }
    PF_ArbCompareResult compare(void* refcon, PF_ArbitraryH a, PF_ArbitraryH b)
    {
        // -1 is no compare code, so an unwritten result stays visible.
        PF_ArbCompareResult result = -1;
        auto extra = request(PF_Arbitrary_COMPARE_FUNC, refcon);
        extra.u.compare_func_params.a_arbH = a;
        extra.u.compare_func_params.b_arbH = b;
        extra.u.compare_func_params.compareP = &result;
        run(extra);
        return result;
    }

    std::vector<std::string> messages(logging::Severity severity)
    {
        std::vector<std::string> found;
        for (const auto& line : writer->lines) {
            if (line.severity == severity) {
                // Every matching line must also carry the arbitrary-data logger's tag.
                EXPECT_EQ(line.tag, "io.corvane.ae.Arbitrary");
                found.push_back(line.message);
            }
        }
        return found;
    }

    PF_InData inRecord{};
    std::shared_ptr<CapturingWriter> writer;
    void* boolean = nullptr;
    void* text = nullptr;
    void* nullable = nullptr;
    std::shared_ptr<NullableTextHandler> nullableHandler;
};

TEST_F(ArbitraryTest, BooleanFlatFormsAndReading)
{
    PF_ArbitraryH fresh = newValue(boolean);
    // A new boolean is false: five characters plus NUL make 6.
    EXPECT_EQ(flatSize(boolean, fresh), 6u);
    EXPECT_EQ(flatten(boolean, fresh), std::string("false\0", 6));
    struct Case {
        std::string text;
        bool value;
    };
    // Only "true" in any letter case reads as true; other words, digits, empty, longer or shorter
    // text read as false.
    for (const Case& c : {Case{"TRUE", true}, Case{"True", true}, Case{"true", true}, Case{"yes", false},
                          Case{"1", false}, Case{"", false}, Case{"truex", false}, Case{"tru", false}}) {
        SCOPED_TRACE(c.text);
        PF_ArbitraryH read = unflatten(boolean, c.text);
        // The flat form is the normalized "true" or "false", not the text that was read.
        EXPECT_EQ(flatten(boolean, read), c.value ? std::string("true\0", 5) : std::string("false\0", 6));
        dispose(boolean, read);
    }
    dispose(boolean, fresh);
}

TEST_F(ArbitraryTest, BooleanInterpolatesToFalseAndComparesEqualOrNotEqual)
{
    PF_ArbitraryH yes = unflatten(boolean, "true");
    PF_ArbitraryH alsoYes = unflatten(boolean, "TRUE");
    PF_ArbitraryH no = newValue(boolean);
    // Interpolating two true values still gives false, in a new handle.
    PF_ArbitraryH between = interpolate(boolean, yes, alsoYes, 0.5);
    EXPECT_NE(between, yes);
    EXPECT_EQ(flatten(boolean, between), std::string("false\0", 6));
    // Boolean compare gives only EQUAL or NOT_EQUAL.
    EXPECT_EQ(compare(boolean, yes, no), PF_ArbCompare_NOT_EQUAL);
    EXPECT_EQ(compare(boolean, yes, alsoYes), PF_ArbCompare_EQUAL);
    for (PF_ArbitraryH h : {yes, alsoYes, no, between}) {
        dispose(boolean, h);
    }
}

TEST_F(ArbitraryTest, TextNewCopyInterpolatePrintAndScan)
{
    PF_ArbitraryH empty = newValue(text);
    // The new text is empty, so its flat size is 1, the NUL alone.
    EXPECT_EQ(flatSize(text, empty), 1u);
    EXPECT_EQ(flatten(text, empty), std::string(1, '\0'));
    PF_ArbitraryH left = unflatten(text,
                                   "Gr\xC3\xBC\xC3\x9F"
                                   "e");
    PF_ArbitraryH right = unflatten(text, "right");
    // At t = 0.9 the result is still the left text; its 7 bytes and NUL make 8, and non-ASCII
    // bytes pass through unchanged.
    PF_ArbitraryH between = interpolate(text, left, right, 0.9);
    EXPECT_EQ(flatten(text, between),
              std::string("Gr\xC3\xBC\xC3\x9F"
                          "e\0",
                          8));
    // Print uses the flat size and bytes, so both forms agree.
    EXPECT_EQ(print(text, right), flatten(text, right));

    PF_ArbitraryH copy = nullptr;
    auto copyRequest = request(PF_Arbitrary_COPY_FUNC, text);
    copyRequest.u.copy_func_params.src_arbH = right;
    copyRequest.u.copy_func_params.dst_arbPH = &copy;
    run(copyRequest);
    // The copy lives in a separate handle and compares equal to its source.
    EXPECT_EQ(compare(text, copy, right), PF_ArbCompare_EQUAL);
    // Different texts compare NOT_EQUAL with this handler, not LESS or MORE.
    EXPECT_EQ(compare(text, left, right), PF_ArbCompare_NOT_EQUAL);

    PF_ArbitraryH scanned = nullptr;
    const char typed[] = "typed\0ignored";
    auto scan = request(PF_Arbitrary_SCAN_FUNC, text);
    scan.u.scan_func_params.bufPC = reinterpret_cast<const A_char*>(typed);
    // sizeof counts the whole array, but reading stops at the first NUL, so only "typed" is kept.
    scan.u.scan_func_params.bytes_to_scanLu = sizeof typed;
    scan.u.scan_func_params.arbPH = &scanned;
    run(scan);
    EXPECT_EQ(flatten(text, scanned), std::string("typed\0", 6));
    for (PF_ArbitraryH h : {empty, left, right, between, copy, scanned}) {
        dispose(text, h);
    }
}

TEST_F(ArbitraryTest, CompareWritesTheHostCodes)
{
    EXPECT_EQ(ae::arbitrary::hostCode(Order::Equal), 0);
    EXPECT_EQ(ae::arbitrary::hostCode(Order::Less), 1);
    EXPECT_EQ(ae::arbitrary::hostCode(Order::Greater), 2);
    EXPECT_EQ(ae::arbitrary::hostCode(Order::NotEqual), 3);
    PF_ArbitraryH a = unflatten(nullable, "a");
    PF_ArbitraryH b = unflatten(nullable, "b");
    // The nullable handler orders two present texts, so compare passes LESS and MORE through to
    // the host.
    EXPECT_EQ(compare(nullable, a, b), 1);
    EXPECT_EQ(compare(nullable, b, a), 2);
    dispose(nullable, a);
    dispose(nullable, b);
}

TEST_F(ArbitraryTest, DisposeEndsTheValueAndTheHandleAndTakesNullContent)
{
    PF_ArbitraryH fresh = newValue(nullable);
    std::weak_ptr<std::string> value = nullableHandler->made;
    // With the handler's copy dropped, only the handle's reference keeps the value alive.
    nullableHandler->made.reset();
    ASSERT_FALSE(value.expired());
    dispose(nullable, fresh);
    ASSERT_EQ(nullableHandler->disposed.size(), 1u);
    EXPECT_EQ(*nullableHandler->disposed[0], "fresh");
    nullableHandler->disposed.clear();
    // Dispose ended the reference, which released the last owner.
    EXPECT_TRUE(value.expired());

    PF_ArbitraryH empty = host.newHandle(8); // content 0: a null value
    // A handle whose cell is zero reaches the handler's dispose as a null value.
    dispose(nullable, empty);
    ASSERT_EQ(nullableHandler->disposed.size(), 1u);
    EXPECT_EQ(nullableHandler->disposed[0], nullptr);
    // Handles of both disposes are gone: the ledger checks it at the end.
}

// Each case leaves null the pointer named in its label (both, for the size commands), with the
// pointers checked before it filled in.
TEST_F(ArbitraryTest, MissingPointersRaiseError512InTableOrder)
{
    PF_ArbitraryH value = newValue(text);
    A_u_long size = 0;
    char buffer[8];
    PF_ArbitraryH out = nullptr;
    PF_ArbCompareResult result = 0;
    struct Case {
        const char* what;
        PF_ArbParamsExtra extra;
    };
    std::vector<Case> cases;
    const auto add = [&](const char* what, A_long which, auto fill) {
        PF_ArbParamsExtra extra = request(which, text);
        fill(extra.u);
        cases.push_back({what, extra});
    };
    add("refcon", PF_Arbitrary_NEW_FUNC, [&](auto& u) {
        u.new_func_params.refconPV = nullptr;
        u.new_func_params.arbPH = &out;
    });
    add("New arbPH", PF_Arbitrary_NEW_FUNC, [](auto&) {});
    add("Dispose arbH", PF_Arbitrary_DISPOSE_FUNC, [](auto&) {});
    add("Copy src", PF_Arbitrary_COPY_FUNC, [&](auto& u) { u.copy_func_params.dst_arbPH = &out; });
    add("Copy dst", PF_Arbitrary_COPY_FUNC, [&](auto& u) { u.copy_func_params.src_arbH = value; });
    add("Flat Size both", PF_Arbitrary_FLAT_SIZE_FUNC, [](auto&) {});
    add("Flatten arbH", PF_Arbitrary_FLATTEN_FUNC, [&](auto& u) { u.flatten_func_params.flat_dataPV = buffer; });
    add("Flatten buffer", PF_Arbitrary_FLATTEN_FUNC, [&](auto& u) { u.flatten_func_params.arbH = value; });
    add("Unflatten buffer", PF_Arbitrary_UNFLATTEN_FUNC, [&](auto& u) { u.unflatten_func_params.arbPH = &out; });
    add("Unflatten arbPH", PF_Arbitrary_UNFLATTEN_FUNC, [&](auto& u) { u.unflatten_func_params.flat_dataPV = "x"; });
    add("Interp right", PF_Arbitrary_INTERP_FUNC, [&](auto& u) {
        u.interp_func_params.left_arbH = value;
        u.interp_func_params.interpPH = &out;
    });
    add("Interp out", PF_Arbitrary_INTERP_FUNC, [&](auto& u) {
        u.interp_func_params.left_arbH = value;
        u.interp_func_params.right_arbH = value;
    });
    add("Compare a", PF_Arbitrary_COMPARE_FUNC, [&](auto& u) {
        u.compare_func_params.b_arbH = value;
        u.compare_func_params.compareP = &result;
    });
    add("Compare out", PF_Arbitrary_COMPARE_FUNC, [&](auto& u) {
        u.compare_func_params.a_arbH = value;
        u.compare_func_params.b_arbH = value;
    });
    add("Print Size both", PF_Arbitrary_PRINT_SIZE_FUNC, [](auto&) {});
    add("Print buffer", PF_Arbitrary_PRINT_FUNC, [&](auto& u) { u.print_func_params.arbH = value; });
    add("Scan buffer", PF_Arbitrary_SCAN_FUNC, [&](auto& u) { u.scan_func_params.arbPH = &out; });
    add("Scan arbPH", PF_Arbitrary_SCAN_FUNC,
        [&](auto& u) { u.scan_func_params.bufPC = reinterpret_cast<const A_char*>("x"); });
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            run(c.extra);
            ADD_FAILURE() << "no exception";
        } catch (const ae::AfterEffectsPFException& e) {
            EXPECT_EQ(e.code(), 512);
            EXPECT_STREQ(e.what(), "512: Problems using a data structure");
        }
        // out and result stay as they were, so no case wrote an output before failing.
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(result, 0);
    }
    // With the size output present, a missing value handle is a null reference.
    for (A_long which : {PF_Arbitrary_FLAT_SIZE_FUNC, PF_Arbitrary_PRINT_SIZE_FUNC}) {
        auto extra = request(which, text);
        extra.u.flat_size_func_params.flat_data_sizePLu = &size;
        // The size output is present here, so the missing value handle raises a null reference,
        // and size stays 0.
        EXPECT_THROW(run(extra), utils::NullReferenceException);
        EXPECT_EQ(size, 0u);
    }
    dispose(text, value);
}

TEST_F(ArbitraryTest, HostBuffersBoundWhatIsWrittenAndRead)
{
    PF_ArbitraryH value = unflatten(text, "four");
    char small[4];
    std::memset(small, '#', sizeof small);
    auto flat = request(PF_Arbitrary_FLATTEN_FUNC, text);
    flat.u.flatten_func_params.arbH = value;
    flat.u.flatten_func_params.buf_sizeLu = sizeof small; // "four" and its NUL need 5
    flat.u.flatten_func_params.flat_dataPV = small;
    // Too small a buffer raises an error and leaves every byte as it was.
    EXPECT_THROW(run(flat), ae::AfterEffectsPFException);
    EXPECT_EQ(std::string(small, 4), "####");
    auto printed = request(PF_Arbitrary_PRINT_FUNC, text);
    printed.u.print_func_params.arbH = value;
    printed.u.print_func_params.print_sizeLu = sizeof small;
    printed.u.print_func_params.print_bufferPC = reinterpret_cast<A_char*>(small);
    EXPECT_THROW(run(printed), ae::AfterEffectsPFException);
    EXPECT_EQ(std::string(small, 4), "####");

    // A text without a NUL in the stated size is cut there.
    PF_ArbitraryH cut = unflatten(text, "abcdef", 3);
    // Only the 3 bytes within the stated size were read.
    EXPECT_EQ(flatten(text, cut), std::string("abc\0", 4));
    for (PF_ArbitraryH h : {value, cut}) {
        dispose(text, h);
    }
}

TEST_F(ArbitraryTest, CommandNamesAreLoggedAndUnknownCommandsOnlyWarn)
{
    // 11 is past the last command and -1 becomes a large number once cast to unsigned, so both
    // only warn.
    for (A_long which : {11, -1}) {
        auto extra = request(which, nullptr);
        // No throw even with a null refcon, as the range check comes before dispatch.
        EXPECT_NO_THROW(run(extra));
    }
    EXPECT_EQ(messages(logging::Severity::Debug), (std::vector<std::string>{"Unknown 11", "Unknown -1"}));
    EXPECT_EQ(messages(logging::Severity::Warn),
              (std::vector<std::string>{"Unsupported Arbitrary command.", "Unsupported Arbitrary command."}));
    // No host events were recorded for these commands.
    EXPECT_EQ(host.broker().events().size(), 0u);

    writer->lines.clear();
    // With a null refcon, each known command is named in the debug log and then fails with 512.
    for (A_long which = 0; which <= 10; ++which) {
        auto extra = request(which, nullptr);
        EXPECT_THROW(run(extra), ae::AfterEffectsPFException);
    }
    // The names are checked as commandName spells them.
    EXPECT_EQ(messages(logging::Severity::Debug),
              (std::vector<std::string>{"New", "Dispose", "Copy", "FLat Size", "Flatten", "Unflatten", "Inter",
                                        "Compare", "Print Size", "Print", "Scan"}));
}

TEST_F(ArbitraryTest, ReferencesOfAnotherTypeAreAnIllegalState)
{
    // A stable reference to something other than a handler is refused as an illegal state.
    void* notAHandler = utils::newStableReference(std::make_shared<int>(1));
    PF_ArbitraryH out = nullptr;
    auto extra = request(PF_Arbitrary_NEW_FUNC, notAHandler);
    extra.u.new_func_params.arbPH = &out;
    EXPECT_THROW(run(extra), utils::IllegalStateException);
    utils::disposeStableReference(notAHandler);

    PF_ArbitraryH words = unflatten(text, "true");
    // A value made by the text handler, read by the boolean handler, is refused the same way.
    EXPECT_THROW(flatSize(boolean, words), utils::IllegalStateException);
    dispose(text, words);
}

TEST_F(ArbitraryTest, FailuresOfTheHandleSuiteOrTheHandlerLeaveNoHandleBehind)
{
    host.log().nullOutOn("host_new_handle");
    // A null new handle fails New with a null reference before any reference is made.
    EXPECT_THROW(newValue(text), utils::NullReferenceException);
    host.log().nullOutOn("host_lock_handle");
    // A failed lock after the handle was made: makeValueHandle disposes that handle.
    EXPECT_THROW(newValue(text), utils::NullReferenceException);
    host.log().nullOutOn("host_lock_handle");
    // A failed lock while storing a read value: handleFor also disposes the value's reference.
    EXPECT_THROW(unflatten(text, "lost"), utils::NullReferenceException);

    // A plain value with null content can't be read: null reference, and nothing is written.
    PF_ArbitraryH empty = host.newHandle(8);
    // The string handler has no null value, so reading null content fails before anything is
    // written.
    EXPECT_THROW(flatSize(text, empty), utils::NullReferenceException);
    dispose(text, empty); // a non-nullable value type has nothing to dispose for null content
    // After all the failures above, no handle or lock is left outstanding.
    EXPECT_EQ(host.ledger().outstanding(), 0u) << host.ledger().report();
}

TEST_F(ArbitraryTest, AHostWithoutAnUnlockIsRefusedBeforeAValueHandleIsLocked)
{
    PF_ArbitraryH value = unflatten(text, "kept");
    // With unlock removed, the lookup before locking refuses the command.
    const auto unlock = std::exchange(host.suites().handle.host_unlock_handle, nullptr);
    const int locks = host.log().count("host_lock_handle");
    EXPECT_THROW(flatSize(text, value), utils::NullReferenceException);
    EXPECT_EQ(host.log().count("host_lock_handle"), locks) << "nothing was locked";
    host.suites().handle.host_unlock_handle = unlock;
    // No lock was left to release.
    EXPECT_EQ(host.ledger().outstanding("pf handle lock"), 0u);
    dispose(text, value);
}

TEST_F(ArbitraryTest, FailingHandlerOperationsReachTheCallerAndLeaveTheHostsHandlesIntact)
{
    auto handler = std::make_shared<FailingHandler>();
    void* failing = ae::arbitrary::handlerReference(handler);
    EXPECT_THROW(newValue(failing), std::runtime_error); // the handle made for it is disposed
    PF_ArbitraryH value = unflatten(failing, "kept");
    // Interpolation fails before handleFor runs, so no new handle exists.
    EXPECT_THROW(interpolate(failing, value, value, 0.5), std::runtime_error);
    // A failed dispose leaves the handle and its value as they were, still locked by nobody.
    EXPECT_THROW(dispose(failing, value), std::runtime_error);
    // The failed dispose still unlocked the handle.
    EXPECT_EQ(host.ledger().outstanding("pf handle lock"), 0u);
    // The value still reads back, so the handle and its reference survived.
    EXPECT_EQ(flatten(failing, value), std::string("kept\0", 5));
    handler->failDispose = false;
    // Once dispose succeeds, the handle goes too.
    dispose(failing, value);
    utils::disposeStableReference(failing);
}

} // namespace
