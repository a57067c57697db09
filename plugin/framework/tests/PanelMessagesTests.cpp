// The panel protocol's messages: both states and the two kinds of event byte for byte, strict reading,
// and the records.
#include "framework/cep/PanelJson.h"

#include "ae/aegp/Effect.h"
#include "utils/Exceptions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using framework::proto;

// The text form of a host effect ID. The expected message and record texts below use it as their
// effectId.
const std::string effectId = ae::aegp::Effect::ID{0, {1, {5}}}.toString();

// Six distinct colours in member order main, disabled, highlighted, hot, background and
// disabledBackground, so each written member can be matched to its value.
framework::Colorscheme exampleColours()
{
    return {{141.0f, 141.0f, 141.0f}, {90.0f, 90.0f, 90.0f}, {46.0f, 136.0f, 255.0f},
            {255.0f, 255.0f, 255.0f}, {35.0f, 35.0f, 35.0f}, {42.0f, 42.0f, 42.0f}};
}

// Members are written in a fixed order with the type tag first. Each float is written with a
// decimal point, as 141.0 rather than 141, and an empty root layout is written as its id alone.
// The no-effect state is the tag alone.
TEST(PanelMessages, TheCurrentAndTheNoEffectStateAreWrittenByteForByte)
{
    const framework::CurrentEffectStateMessage current(effectId, exampleColours(),
                                                       std::make_unique<framework::CepRoot>());
    // Some pieces use the j delimiter because the effect ID text contains )" which would end an
    // ordinary raw string.
    EXPECT_EQ(proto().writeState(current),
              R"({"type":"io.corvane.framework.CurrentEffectStateMessage",)"
              R"j("effectId":"ID(index=0, layerID=ID(id=1, compItemID=/item-5))",)j"
              R"("colorscheme":{"main":{"r":141.0,"g":141.0,"b":141.0},"disabled":{"r":90.0,"g":90.0,"b":90.0},)"
              R"("highlighted":{"r":46.0,"g":136.0,"b":255.0},"hot":{"r":255.0,"g":255.0,"b":255.0},)"
              R"("background":{"r":35.0,"g":35.0,"b":35.0},"disabledBackground":{"r":42.0,"g":42.0,"b":42.0}},)"
              R"("layout":{"id":{"id":"cep-root"}}})");

    EXPECT_EQ(proto().writeState(framework::NoEffectStateMessage()),
              R"({"type":"io.corvane.framework.NoEffectStateMessage"})");
}

TEST(PanelMessages, AClickIsReadAndWrittenBackByteForByteAndACheckboxEventIsRead)
{
    const std::string click = R"j({"effectId":"ID(index=0, layerID=ID(id=1, compItemID=/item-5))",)j"
                              R"("paramId":{"id":"Track Forward"},"event":{"type":"io.corvane.framework.CepButtonEvent"}})";
    const framework::EventMessage clicked = proto().readEvent(click);
    // The text read in compares equal to the same message built by hand.
    EXPECT_EQ(clicked,
              (framework::EventMessage{effectId, params::ParamId("Track Forward"), framework::CepButtonEvent{}}));
    // Writing it back gives the exact input bytes, so the input already has the writer's member
    // order and spacing.
    EXPECT_EQ(proto().writeEvent(clicked), click);

    const framework::EventMessage checked = proto().readEvent(
        R"j({"effectId":"ID(index=0, layerID=ID(id=1, compItemID=/item-5))","paramId":{"id":"Track Forward"},)j"
        R"("event":{"type":"io.corvane.framework.CepCheckboxEvent","checked":true}})");
    // Only the event part is compared: the checked member comes through as true.
    EXPECT_EQ(checked.event, framework::CepEvent(framework::CepCheckboxEvent{true}));
}

TEST(PanelMessages, MembersAreReadInAnyOrderAndARepeatedMemberKeepsItsLastValue)
{
    // read places event first and effectId last, the reverse of the written order. before puts
    // extra members ahead of all three, so a member that appears twice can be tested across the
    // whole object.
    const auto read = [](const std::string& event, const std::string& before = "") {
        return proto().readEvent(R"({)" + before + R"("event":)" + event +
                                 R"(,"paramId":{"id":"Link"},"effectId":"E"})");
    };
    const framework::EventMessage expected{"E", params::ParamId("Link"), framework::CepCheckboxEvent{false}};
    EXPECT_EQ(read(R"({"checked":false,"type":"io.corvane.framework.CepCheckboxEvent"})"), expected);
    // checked appears twice here, and the later false is the one kept.
    EXPECT_EQ(read(R"({"type":"io.corvane.framework.CepCheckboxEvent","checked":true,"checked":false})"), expected);
    // effectId "X" comes first and "E" after it, so the message must carry "E".
    EXPECT_EQ(read(R"({"type":"io.corvane.framework.CepCheckboxEvent","checked":false})", R"("effectId":"X",)"),
              expected);
    // White space around the one object is accepted.
    EXPECT_EQ(proto().readEvent(" \n\t" + proto().writeEvent(expected) + "\r\n "), expected);
}

// Each text fails with the given kind of failure, and no message comes out.
TEST(PanelMessages, ReadingFailsOnAnythingButOneWellFormedEventMessage)
{
    const std::string id = R"("effectId":"E")";
    const std::string param = R"("paramId":{"id":"P"})";
    const std::string click = R"("event":{"type":"io.corvane.framework.CepButtonEvent"})";
    const auto message = [&](const std::string& event) { return "{" + id + "," + param + "," + event + "}"; };
    // Json covers malformed text, values of the wrong kind and unknown tags. Unknown covers a
    // member that the record does not declare, and Missing a required member that is absent.
    enum Failure { Json, Unknown, Missing };
    struct Case {
        const char* what;
        std::string text;
        Failure failure;
    };
    // A top-level type counts as an unknown member, since an event message has no type member of
    // its own. The lowercase tag fails as malformed, so tags match exactly. A paramId object
    // without id is Missing, while an id of the wrong kind is Json.
    const std::vector<Case> cases = {
        {"not JSON", "effectId=E", Json},
        {"a truncated object", R"({"effectId":"E")", Json},
        {"single quotes", R"({'effectId':'E'})", Json},
        {"a second object after the first", message(click) + "{}", Json},
        {"other text after the object", message(click) + " x", Json},
        {"an array instead of an object", "[" + message(click) + "]", Json},
        {"an unknown member", R"({"effectId":"E","extra":1,)" + param + "," + click + "}", Unknown},
        {"a top-level type", R"({"type":"io.corvane.framework.EventMessage",)" + id + "," + param + "," + click + "}",
         Unknown},
        {"a missing member", "{" + id + "," + click + "}", Missing},
        {"a string checked", message(R"("event":{"type":"io.corvane.framework.CepCheckboxEvent","checked":"true"})"),
         Json},
        {"a bare-string paramId", "{" + id + R"(,"paramId":"P",)" + click + "}", Json},
        {"a paramId without id", "{" + id + R"(,"paramId":{},)" + click + "}", Missing},
        {"a number id in paramId", "{" + id + R"(,"paramId":{"id":7},)" + click + "}", Json},
        {"a number effectId", R"({"effectId":5,)" + param + "," + click + "}", Json},
        {"a null effectId", R"({"effectId":null,)" + param + "," + click + "}", Json},
        {"an event without type", message(R"("event":{"checked":true})"), Json},
        {"a non-string type", message(R"("event":{"type":1})"), Json},
        {"an unknown tag", message(R"("event":{"type":"io.corvane.framework.CepSliderEvent"})"), Json},
        {"a tag in another letter case", message(R"("event":{"type":"io.corvane.framework.cepbuttonevent"})"), Json},
        {"a button event with a member",
         message(R"("event":{"type":"io.corvane.framework.CepButtonEvent","checked":true})"), Unknown},
        {"a checkbox event without checked", message(R"("event":{"type":"io.corvane.framework.CepCheckboxEvent"})"),
         Missing},
        {"an event that is not an object", message(R"("event":"io.corvane.framework.CepButtonEvent")"), Json},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE labels any failure in this iteration with the case's description.
        SCOPED_TRACE(c.what);
        switch (c.failure) {
        case Json:
            EXPECT_THROW((void)proto().readEvent(c.text), utils::JsonException);
            break;
        case Unknown:
            EXPECT_THROW((void)proto().readEvent(c.text), utils::UnknownFieldException);
            break;
        case Missing:
            EXPECT_THROW((void)proto().readEvent(c.text), utils::MissingFieldException);
            break;
        }
    }
}

TEST(PanelMessages, AMissingFieldFailureNamesEveryMissingFieldAndTheRecord)
{
    try {
        (void)proto().readEvent(R"({"paramId":{"id":"P"}})");
        FAIL() << "read a message without effectId and event";
    } catch (const utils::MissingFieldException& e) {
        // Both absent names are listed, effectId before event, and the message names the record by
        // its serial name.
        EXPECT_EQ(e.missingFields(), (std::vector<std::string>{"effectId", "event"}));
        EXPECT_STREQ(e.what(),
                     "Fields [effectId, event] are required for type with serial name "
                     "'io.corvane.framework.EventMessage', but they were missing");
    }
}

TEST(PanelMessages, NestingPastTheCodecsBoundFailsBeforeAnyRecordIsRead)
{
    const auto nested = [](int depth) {
        // For example, nested(3) gives {"effectId":[[]]}: the object plus two arrays makes three
        // levels, so depth counts the outer object.
        return R"({"effectId":)" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
    };
    // Within the bound the nesting is no problem of its own: the array is a wrong kind for effectId.
    try {
        (void)proto().readEvent(nested(utils::maxDynamicJsonDepth));
        FAIL();
    } catch (const utils::JsonException& e) {
        EXPECT_NE(std::string(e.what()).find("effectId"), std::string::npos) << e.what();
    }
    // One level past the bound fails with the depth message, which names 256. A text 100000 levels
    // deep fails the same way.
    for (const int depth : {utils::maxDynamicJsonDepth + 1, 100000}) {
        try {
            (void)proto().readEvent(nested(depth));
            FAIL() << depth;
        } catch (const utils::JsonException& e) {
            EXPECT_NE(std::string(e.what()).find("nested deeper than 256"), std::string::npos) << e.what();
        }
    }
}

TEST(PanelMessages, ColourComponentsReadBackToTheSameFloatAndNonFiniteOnesAreNotWritten)
{
    // These include one-third, a value just under 255, a tiny value, a value past float's exact
    // integer range, the smallest denormal and negative zero. Colour schemes compare as bit
    // patterns, so -0.0 must come back negative.
    const std::vector<float> components = {
        0.1f, 1.0f / 3.0f, 254.99998f, 1e-7f, 16777217.0f, std::numeric_limits<float>::denorm_min(), -0.0f};
    for (const float component : components) {
        framework::Colorscheme colours = exampleColours();
        // hot gets three different components, so a swapped component would show as a mismatch.
        colours.hot = {component, 255.0f - component, component * 2.0f};
        const framework::CurrentEffectStateMessage state(effectId, colours, std::make_unique<framework::CepRoot>());
        const auto read = proto().readState(proto().writeState(state));
        // readState returns an owner of a general state, and the dynamic_cast checks that it is
        // the current-effect kind.
        const auto* current = dynamic_cast<const framework::CurrentEffectStateMessage*>(read.get());
        ASSERT_NE(current, nullptr);
        EXPECT_EQ(current->colorscheme, colours) << component;
    }

    for (const float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity()}) {
        framework::Colorscheme colours = exampleColours();
        colours.disabledBackground.g = bad;
        const framework::CurrentEffectStateMessage state(effectId, colours, std::make_unique<framework::CepRoot>());
        // A NaN or infinite component makes writing throw instead of producing text.
        EXPECT_THROW((void)proto().writeState(state), utils::JsonException) << bad;
    }
    // A number beyond the float range reads as infinite and is refused.
    const std::string written = proto().writeState(
        framework::CurrentEffectStateMessage(effectId, exampleColours(), std::make_unique<framework::CepRoot>()));
    std::string tooLarge = written;
    // The first 141.0 in the text is the red component of main. 1e39 is above the float maximum of
    // about 3.4e38.
    tooLarge.replace(tooLarge.find("141.0"), 5, "1e39");
    EXPECT_THROW((void)proto().readState(tooLarge), utils::JsonException);
}

TEST(PanelMessages, StatesReadBackByTheirTag)
{
    const auto none = proto().readState(R"({"type":"io.corvane.framework.NoEffectStateMessage"})");
    EXPECT_NE(dynamic_cast<const framework::NoEffectStateMessage*>(none.get()), nullptr);

    // Here the type member is not first, and the layout id written as "other" still reads back as
    // the root id, as the test expects below.
    const auto current = proto().readState(
        R"({"layout":{"id":{"id":"other"},"children":[{"type":"io.corvane.framework.CepLabel"}]},)"
        R"("type":"io.corvane.framework.CurrentEffectStateMessage","effectId":"E","colorscheme":)" +
        std::string(R"({"main":{"r":1,"g":2,"b":3},"disabled":{"r":0,"g":0,"b":0},"highlighted":{"r":0,"g":0,"b":0},)"
                    R"("hot":{"r":0,"g":0,"b":0},"background":{"r":0,"g":0,"b":0},)"
                    R"("disabledBackground":{"r":0,"g":0,"b":0}}})"));
    const auto& state = dynamic_cast<const framework::CurrentEffectStateMessage&>(*current);
    EXPECT_EQ(state.effectId, "E");
    EXPECT_EQ(state.colorscheme.main, (framework::RGB{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(state.layout->id, params::ParamId::Companion::cepRoot());
    ASSERT_EQ(state.layout->children.size(), 1u);
    // The child's type tag decides its kind.
    EXPECT_EQ(state.layout->children[0]->kind, framework::CepKind::Label);

    // The no-effect state refuses any other member, an unknown state tag is malformed, and a
    // current state without colorscheme and layout fails with missing members.
    EXPECT_THROW((void)proto().readState(R"({"type":"io.corvane.framework.NoEffectStateMessage","effectId":"E"})"),
                 utils::UnknownFieldException);
    EXPECT_THROW((void)proto().readState(R"({"type":"io.corvane.framework.EffectStateMessage"})"),
                 utils::JsonException);
    EXPECT_THROW((void)proto().readState(R"({"type":"io.corvane.framework.CurrentEffectStateMessage","effectId":"E"})"),
                 utils::MissingFieldException);
}

TEST(PanelMessages, RecordsHaveValueEqualityHashAndText)
{
    const framework::RGB grey{141.0f, 141.0f, 141.0f};
    EXPECT_EQ(grey.toString(), "RGB(r=141.0, g=141.0, b=141.0)");
    // Components print with at least one decimal, large values such as 1e7 print as 1.0E7, and
    // negative zero keeps its sign.
    EXPECT_EQ((framework::RGB{0.5f, 1e7f, -0.0f}).toString(), "RGB(r=0.5, g=1.0E7, b=-0.0)");

    // Components compare as bit patterns, so equality and hash agree on NaN and on signed zero.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ((framework::RGB{nan, 0, 0}), (framework::RGB{nan, 0, 0}));
    EXPECT_NE((framework::RGB{0.0f, 0, 0}), (framework::RGB{-0.0f, 0, 0}));
    EXPECT_EQ(std::hash<framework::RGB>()(grey), std::hash<framework::RGB>()(framework::RGB{141.0f, 141.0f, 141.0f}));
    // Changing one component by one gives a different hash here.
    EXPECT_NE(std::hash<framework::RGB>()(grey), std::hash<framework::RGB>()(framework::RGB{141.0f, 141.0f, 140.0f}));

    framework::Colorscheme colours = exampleColours();
    EXPECT_EQ(colours.toString(),
              "Colorscheme(main=RGB(r=141.0, g=141.0, b=141.0), disabled=RGB(r=90.0, g=90.0, b=90.0), "
              "highlighted=RGB(r=46.0, g=136.0, b=255.0), hot=RGB(r=255.0, g=255.0, b=255.0), "
              "background=RGB(r=35.0, g=35.0, b=35.0), disabledBackground=RGB(r=42.0, g=42.0, b=42.0))");
    framework::Colorscheme other = colours;
    other.disabledBackground.b = 43.0f;
    EXPECT_NE(colours, other);
    // Changing only the blue of disabledBackground changes both equality and hashCode.
    EXPECT_NE(colours.hashCode(), other.hashCode());

    const framework::EventMessage click{effectId, params::ParamId("Track Forward"), framework::CepButtonEvent{}};
    const framework::EventMessage check{effectId, params::ParamId("Track Forward"), framework::CepCheckboxEvent{true}};
    // The text nests the effect ID text, the ParamId text and the event, each in
    // Type(member=value) form. A button event has no members to show.
    EXPECT_EQ(click.toString(),
              "EventMessage(effectId=ID(index=0, layerID=ID(id=1, compItemID=/item-5)), "
              "paramId=ParamId(id=Track Forward), event=CepButtonEvent())");
    EXPECT_EQ(check.toString(),
              "EventMessage(effectId=ID(index=0, layerID=ID(id=1, compItemID=/item-5)), "
              "paramId=ParamId(id=Track Forward), event=CepCheckboxEvent(checked=true))");
    EXPECT_NE(click, check);
    EXPECT_NE(
        check,
        (framework::EventMessage{effectId, params::ParamId("Track Forward"), framework::CepCheckboxEvent{false}}));
    EXPECT_NE(std::hash<framework::EventMessage>()(click), std::hash<framework::EventMessage>()(check));
    // A copy hashes the same as the original.
    EXPECT_EQ(std::hash<framework::EventMessage>()(check),
              std::hash<framework::EventMessage>()(framework::EventMessage(check)));
}

TEST(PanelMessages, AStateNeedsALayout)
{
    // Constructing a current state with a null layout throws at once.
    EXPECT_THROW(framework::CurrentEffectStateMessage("E", exampleColours(), nullptr), utils::NullReferenceException);
}

} // namespace
