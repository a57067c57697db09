// The analysis record: its values, their flat text in the host project, and the host's view of both
// through the effect's arbitrary-data callbacks.
#include "AnalysisFixture.h"

#include "solidwatch/components/analysis/AnalysisArbitraryParamHandler.h"

#include "utils/Exceptions.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>

namespace {

using namespace solidwatchtest;
using solidwatch::components::analysis::Analysis;
using solidwatch::components::analysis::AnalysisArbitraryParamHandler;
using solidwatch::components::analysis::AnalysisUIDataKey;
using solidwatch::components::analysis::State;
using Order = ae::arbitrary::Order;

// Builds a record from four state words and a path string, which path::toPath converts; the cases
// below use it for every record.
Analysis record(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d, const std::string& path)
{
    return Analysis{State{{a, b, c, d}}, path::toPath(path)};
}

TEST(AnalysisRecord, ValuesAndTheirFlatTextReadBackEqual)
{
    struct Case {
        std::optional<Analysis> value;
        std::string text;
        std::uint32_t flatSize; // counted by hand: UTF-8 bytes and the NUL
    };
    // The flat size is the text's UTF-8 bytes plus one for the NUL. "12 -7 0 3 /c/x y.precalc" is
    // 24 bytes, so 25. The last text is 46 bytes, é taking two, so 47. The empty text of no record
    // gives 1.
    const Case cases[] = {
        {std::nullopt, "", 1},
        {record(12, -7, 0, 3, "/c/x y.precalc"), "12 -7 0 3 /c/x y.precalc", 25},
        {record(INT_MIN, INT_MAX, -1, 0, "/d/a  b/é.precalc"), "-2147483648 2147483647 -1 0 /d/a  b/é.precalc", 47},
    };
    AnalysisArbitraryParamHandler handler;
    // Each value round-trips. serialize gives the text and deserialize reads it back equal. A path
    // with single or doubled spaces survives, so the path is all that follows the fourth number.
    // clone gives an equal value.
    for (const Case& c : cases) {
        EXPECT_EQ(handler.serialize(c.value), c.text);
        EXPECT_EQ(handler.deserialize(c.text), c.value) << c.text;
        EXPECT_EQ(handler.flatSize(c.value), c.flatSize) << c.text;
        EXPECT_EQ(handler.clone(c.value), c.value);
    }
    // A new value is no record, the same value as the first case with its empty text.
    EXPECT_EQ(handler.newValue(), std::nullopt);
}

TEST(AnalysisRecord, MalformedTextsFailAsTheirKind)
{
    AnalysisArbitraryParamHandler handler;
    // Four numbers with no path part fail as an index out of bounds, not as a number-format error.
    EXPECT_THROW(handler.deserialize("1 2 3 4"), utils::IndexOutOfBoundsException) << "no path";
    // Each text fails as a NumberFormatException with an empty message. The texts are a doubled
    // space, one above INT_MAX, a hex prefix, a fourth word that is no number, and a leading
    // space.
    for (const char* text : {"1  2 3 4 /p", "1 2 3 2147483648 /p", "0x1 2 3 4 /p", "1 2 3 x", " 1 2 3 4 /p"}) {
        try {
            handler.deserialize(text);
            // Reached only if the text was read; any other exception type escapes the catch and
            // fails the test.
            ADD_FAILURE() << "read: " << text;
        } catch (const utils::NumberFormatException& e) {
            EXPECT_STREQ(e.what(), "") << text;
        }
    }
}

// A path part that is empty names no file: the record reads as none, and is written back as none
// rather than as a path of its own making.
TEST(AnalysisRecord, AnEmptyPathPartReadsAsNoRecord)
{
    AnalysisArbitraryParamHandler handler;
    // Four numbers and a trailing space, so the path part is empty.
    const auto read = handler.deserialize("1 2 3 4 ");
    EXPECT_EQ(read, std::nullopt);
    EXPECT_EQ(handler.serialize(read), "");
}

TEST(AnalysisRecord, ComparesOnlyAsEqualOrNotAndInterpolatesToTheFirst)
{
    AnalysisArbitraryParamHandler handler;
    const auto a = record(1, 2, 3, 4, "/p");
    // compare answers only Equal or NotEqual. Any differing state word or path makes records
    // unequal, and no record equals only no record.
    EXPECT_EQ(handler.compare(a, record(1, 2, 3, 4, "/p")), Order::Equal);
    EXPECT_EQ(handler.compare(a, record(1, 2, 3, 5, "/p")), Order::NotEqual);
    EXPECT_EQ(handler.compare(record(9, 2, 3, 4, "/p"), a), Order::NotEqual) << "never Less or Greater";
    EXPECT_EQ(handler.compare(a, record(1, 2, 3, 4, "/q")), Order::NotEqual);
    EXPECT_EQ(handler.compare(a, std::nullopt), Order::NotEqual);
    EXPECT_EQ(handler.compare(std::nullopt, std::nullopt), Order::Equal);

    const auto b = record(5, 6, 7, 8, "/q");
    // interpolate ignores t and returns its first value at both ends and midway, including no
    // record.
    for (const double t : {0.0, 0.5, 1.0}) {
        EXPECT_EQ(handler.interpolate(a, b, t), a);
        EXPECT_EQ(handler.interpolate(std::nullopt, b, t), std::nullopt);
    }
}

TEST(AnalysisRecord, TextForms)
{
    // The record's text nests the State's own text and prints the path as given, space included.
    EXPECT_EQ(record(12, -7, 0, 3, "/c/x y.precalc").toString(),
              "Analysis(state=State(state=[12, -7, 0, 3]), path=/c/x y.precalc)");
    EXPECT_EQ(AnalysisUIDataKey{-5}.toString(), "AnalysisUIDataKey(key=-5)");
    EXPECT_EQ(record(1, 2, 3, 4, "/p"), record(1, 2, 3, 4, "/p"));
    EXPECT_EQ(record(1, 2, 3, 4, "/p").hashCode(), record(1, 2, 3, 4, "/p").hashCode());
}

using AnalysisRecordInTheHost = AnalysisFixture;

TEST_F(AnalysisRecordInTheHost, TheHostKeepsTheFlatTextAndGetsAnErrorForAMalformedOne)
{
    hostsim::EffectInstance& fx = applyEffect();
    // The host's flatten and unflatten calls address the parameter by this index.
    const A_long index = indexOf(AnalysisIds::get().analysis);
    // Flattens the stream's arbitrary handle through the host, so the result keeps the trailing
    // NUL.
    const auto flat = [&] { return host.arbFlatten(fx, index, stream(fx, AnalysisIds::get().analysis).value.arbH); };
    EXPECT_EQ(flat(), std::string(1, '\0')) << "a new instance has none";
    storeRecord(fx, "12 -7 0 3 /c/x y.precalc");
    EXPECT_EQ(flat(), std::string("12 -7 0 3 /c/x y.precalc") + '\0');

    // Both a text with no path and a doubled space come back from the host's unflatten as a
    // runtime_error.
    for (const char* text : {"1 2 3 4", "1  2 3 4 /p"}) {
        EXPECT_THROW(host.arbUnflatten(fx, index, text), std::runtime_error) << text;
    }
    // The failed unflattens left the stored record as it was.
    EXPECT_EQ(storedRecord(fx), "12 -7 0 3 /c/x y.precalc");
}

} // namespace
