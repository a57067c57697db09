// The "State" parameter's handler: values are opaque texts, compared only for equality.
#include "solidwatch/state/SolidWatchStateArbitraryParamHandler.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using ae::arbitrary::Order;
using corvane::wn::SolidWatchState;
using Handler = solidwatch::state::SolidWatchStateArbitraryParamHandler;

// newValue gives a present value with empty text. flatSize is the UTF-8 byte count plus one for
// the terminating NUL, so the empty text gives 1 and the two-byte text gives 3. serialize returns
// the text unchanged, spaces and newline included.
TEST(StateHandler, NewValueIsTheEmptyTextAndFlatSizesCountUtf8BytesAndTheNul)
{
    Handler handler;
    const Handler::Value fresh = handler.newValue();
    ASSERT_TRUE(fresh.has_value());
    EXPECT_EQ(fresh->text, "");
    EXPECT_EQ(handler.flatSize(fresh), 1u);
    EXPECT_EQ(handler.flatSize(SolidWatchState{"\xC3\xA9"}), 3u); // "é"
    EXPECT_EQ(handler.serialize(SolidWatchState{"a b\nc"}), "a b\nc");
}

// compare never orders values. A prefix gives NotEqual in both argument orders, two absent values
// are Equal, and an absent value differs from a present empty text.
TEST(StateHandler, CompareAnswersOnlyEqualOrNotEqual)
{
    struct Case {
        const char* what;
        Handler::Value a;
        Handler::Value b;
        Order expected;
    };
    const Case cases[] = {
        {"same text", SolidWatchState{"pins 2"}, SolidWatchState{"pins 2"}, Order::Equal},
        {"two absent", std::nullopt, std::nullopt, Order::Equal},
        {"different", SolidWatchState{"a"}, SolidWatchState{"b"}, Order::NotEqual},
        {"prefix first", SolidWatchState{"pins"}, SolidWatchState{"pins 2"}, Order::NotEqual},
        {"prefix second", SolidWatchState{"pins 2"}, SolidWatchState{"pins"}, Order::NotEqual},
        {"absent and empty", std::nullopt, SolidWatchState{""}, Order::NotEqual},
    };
    Handler handler;
    for (const Case& c : cases) {
        EXPECT_EQ(handler.compare(c.a, c.b), c.expected) << c.what;
    }
}

// interpolate returns its first argument for any fraction. deserialize wraps whatever bytes it is
// given, the empty text included, without checking them.
TEST(StateHandler, InterpolationKeepsTheFirstCloneCopiesAndAnyTextIsStoredUnchecked)
{
    Handler handler;
    const SolidWatchState a{"first"};
    EXPECT_EQ(handler.interpolate(a, SolidWatchState{"second"}, 0.5), a);
    EXPECT_EQ(handler.clone(a), a);
    for (const std::string text : {"", "not a tracker state", "\xFF\xFE"}) {
        EXPECT_EQ(handler.deserialize(text), SolidWatchState{text});
    }
}

} // namespace
