/*
 * Pins down `ParamId` behaviour that saved data depends on. The disk id is checked against fixed
 * values and against `diskIdOfUnits`, an independent recomputation over UTF-16 units. Other tests
 * cover equality by exact text, the text form, the `div` child ids, the framework's fixed ids, and
 * the JSON form with its error messages. The last test shows that numbered hidden surface-point
 * ids keep the decimal form of any 32-bit number.
 */
#include "params/EffectParameters.h"
#include "params/ParamId.h"

#include "utils/DynamicJson.h"
#include "utils/Exceptions.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>
#include <string>
#include <unordered_set>

namespace {

using params::ParamId;

// The disk id written again from its definition, over UTF-16 code units given directly.
std::int32_t diskIdOfUnits(std::u16string_view units)
{
    // The arithmetic is unsigned so that overflow wraps instead of being undefined. The cast back
    // to a signed value gives the signed result. For example, "abc" gives (97 × 31 + 98) × 31 + 99
    // = 96354.
    std::uint32_t h = 0;
    for (char16_t unit : units) {
        h = 31u * h + unit;
    }
    return static_cast<std::int32_t>(h);
}

TEST(ParamId, DiskIdIsTheTextHashOfItsUtf16Units)
{
    struct Case {
        std::string text;
        std::int32_t diskId;
    };
    // The empty text hashes to 0 because the fold starts at 0. The last case checks that a code
    // point outside the BMP contributes two units.
    const Case cases[] = {
        {"", 0},
        {"abc", 96354},
        {"ecw-ae-anchor", 1553755978},
        {"ecw-ae-events-receiver", -968137938},
        {"Results", -1532767274},
        // Outside the BMP: two surrogate units (D83D DE00), not the code point U+1F600.
        {"\xF0\x9F\x98\x80", 55357 * 31 + 56832},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParamId(c.text).hashCode(), c.diskId) << c.text;
    }
    // The UTF-8 bytes given to `ParamId` and the UTF-16 literal spell the same characters, so the
    // two results must agree.
    EXPECT_EQ(ParamId("Smoothing / Depth \xC3\xBC\xF0\x9F\x98\x80").hashCode(),
              diskIdOfUnits(u"Smoothing / Depth \u00FC\U0001F600"));
}

TEST(ParamId, EqualityIsByTextAndCaseSensitive)
{
    EXPECT_EQ(ParamId("Results"), ParamId("Results"));
    EXPECT_EQ(ParamId("Results").hashCode(), ParamId(std::string("Res") + "ults").hashCode());
    EXPECT_NE(ParamId("Results"), ParamId("results"));
    EXPECT_NE(ParamId("Results").hashCode(), ParamId("results").hashCode());

    // The two equal "a" ids collapse into one entry, and "A" stays separate, giving a size of 2.
    std::unordered_set<ParamId> set{ParamId("a"), ParamId("a"), ParamId("A")};
    EXPECT_EQ(set.size(), 2u);
}

TEST(ParamId, TextFormAndChildIds)
{
    EXPECT_EQ(ParamId("Smoothing / Depth").toString(), "ParamId(id=Smoothing / Depth)");
    const ParamId parent("Export / Track");
    EXPECT_EQ(div(parent, "Mode").id(), "Export / Track / Mode");
    EXPECT_EQ(parent.id(), "Export / Track");
    // Nothing is escaped: a name holding the separator adds apparent levels.
    EXPECT_EQ(div(ParamId("A"), "B / C"), div(div(ParamId("A"), "B"), "C"));
    // A default-constructed id has the empty text.
    EXPECT_EQ(ParamId().id(), "");
}

TEST(ParamId, CompanionHoldsTheFrameworksFixedIds)
{
    using C = ParamId::Companion;
    EXPECT_EQ(C::empty().id(), "");
    EXPECT_EQ(C::cepRoot().id(), "cep-root");
    EXPECT_EQ(C::ecwRoot().id(), "ecw-root");
    EXPECT_EQ(C::ecwAeLayer().id(), "ecw-ae-layer");
    EXPECT_EQ(C::ecwAeAnchor().id(), "ecw-ae-anchor");
    EXPECT_EQ(C::ecwAeEventsReceiver().id(), "ecw-ae-events-receiver");
    // The same address on each call shows the fixed ids are built once.
    EXPECT_EQ(&C::ecwAeAnchor(), &C::ecwAeAnchor());
}

TEST(ParamId, JsonFormIsAnObjectWithTheSingleMemberId)
{
    EXPECT_EQ(nlohmann::json(ParamId("Smoothing / Depth")).dump(), R"({"id":"Smoothing / Depth"})");
    EXPECT_EQ(nlohmann::ordered_json(ParamId("Results")).dump(), R"({"id":"Results"})");
    EXPECT_EQ(nlohmann::json::parse(R"({"id":"Results"})").get<ParamId>(), ParamId("Results"));
    EXPECT_EQ(nlohmann::ordered_json::parse(R"({"id":"\u00fc"})").get<ParamId>().id(), "\xC3\xBC");
    EXPECT_EQ(utils::toJsonText(utils::DynamicJson(ParamId("Track Stop"))), R"({"id":"Track Stop"})");
    EXPECT_EQ(utils::parseJsonText(R"({"id":"Track Stop"})").get<ParamId>(), ParamId("Track Stop"));
    // The dynamic JSON path applies the same unknown-member rule as the nlohmann types.
    EXPECT_THROW((void)utils::parseJsonText(R"({"id":"A","id2":1})").get<ParamId>(), utils::UnknownFieldException);
}

TEST(ParamId, JsonReadingNamesTheMissingOrUnknownMember)
{
    try {
        (void)nlohmann::json::parse("{}").get<ParamId>();
        FAIL() << "read {}";
    } catch (const utils::MissingFieldException& e) {
        EXPECT_STREQ(
            e.what(),
            "Field 'id' is required for type with serial name 'io.corvane.params.ParamId', but it was missing");
    }
    try {
        (void)nlohmann::ordered_json::parse(R"({"id":"A","extra":1})").get<ParamId>();
        FAIL() << "read an unknown member";
    } catch (const utils::UnknownFieldException& e) {
        EXPECT_STREQ(e.what(),
                     "Encountered an unknown key 'extra' for type with serial name 'io.corvane.params.ParamId'");
    }
    // A number, null, an array and an object all fail with the same message, because only a string
    // is accepted for "id".
    for (const char* text : {R"({"id":7})", R"({"id":null})", R"({"id":["A"]})", R"({"id":{"id":"A"}})"}) {
        try {
            (void)nlohmann::json::parse(text).get<ParamId>();
            ADD_FAILURE() << "read " << text;
        } catch (const utils::JsonException& e) {
            EXPECT_STREQ(e.what(), "Expected a string for \"id\".") << text;
        }
    }
    // A non-object is reported as a missing field, even when it holds the text "id".
    EXPECT_THROW((void)nlohmann::json::parse(R"(["id"])").get<ParamId>(), utils::MissingFieldException);
}

TEST(ParamId, HiddenSurfacePointIdsEndInTheDecimalNumber)
{
    using Slot = params::ExportParameters::SurfacePoint::Hidden::SurfacePoint;
    EXPECT_EQ(Slot::id(7).id(), "Export / Surface Point / Hidden Exported / Surface Point 7");
    EXPECT_EQ(Slot::id(0).id(), "Export / Surface Point / Hidden Exported / Surface Point 0");
    // `std::to_string` keeps the sign, and the minimum value prints in full without overflow.
    EXPECT_EQ(Slot::id(-1).id(), "Export / Surface Point / Hidden Exported / Surface Point -1");
    EXPECT_EQ(Slot::id(std::numeric_limits<std::int32_t>::min()).id(),
              "Export / Surface Point / Hidden Exported / Surface Point -2147483648");
}

} // namespace
