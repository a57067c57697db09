// Why a text was not read: the reason that wn::utils::deserialize leaves with the innermost recorder of
// its thread, the outermost text's when texts are nested.
#include "wn/utils/ReadRefusal.h"
#include "wn/utils/Serialization.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A count that must not be negative, and a text that must read as another Count when it is not empty.
struct Count {
    int value = 0;
    std::string inner;
};

template <class Archive>
void serialize(Archive& archive, Count& count, unsigned version)
{
    archive& count.value;
    archive& count.inner;
    if constexpr (Archive::is_loading::value) {
        if (count.value < 0) {
            throw wn::exceptions::SerializationException(version, "a count must not be negative");
        }
        Count inner;
        if (!count.inner.empty() && !wn::utils::deserializeFromString(count.inner, inner)) {
            throw wn::exceptions::SerializationException(version, "the inner count was not read");
        }
    }
}

std::string textOf(int value, std::string inner = {})
{
    return wn::utils::serializeToString(Count{value, std::move(inner)});
}

TEST(ReadRefusal, TheOutermostRefusedTextGivesTheReasonToTheInnermostRecorder)
{
    Count read;
    EXPECT_FALSE(wn::utils::deserializeFromString(textOf(-1), read)) << "read without a recorder";

    const wn::utils::RefusalRecorder outer;
    EXPECT_TRUE(wn::utils::deserializeFromString(textOf(3, textOf(4)), read));
    EXPECT_EQ(outer.reason(), "");

    const std::pair<std::string, std::string> cases[] = {
        {textOf(-1), "a count must not be negative"},
        {textOf(3, textOf(-2)), "the inner count was not read"},
        {"22 serialization::archive", "input stream error"},
    };
    for (auto const& [text, reason] : cases) {
        EXPECT_FALSE(wn::utils::deserializeFromString(text, read)) << reason;
        EXPECT_EQ(outer.reason(), reason);
    }
    {
        const wn::utils::RefusalRecorder inner;
        EXPECT_FALSE(wn::utils::deserializeFromString(textOf(-5), read));
        EXPECT_EQ(inner.reason(), "a count must not be negative");
        EXPECT_EQ(outer.reason(), "input stream error") << "hidden from the outer recorder";
    }
    EXPECT_FALSE(wn::utils::deserializeFromString(textOf(-5), read));
    EXPECT_EQ(outer.reason(), "a count must not be negative");
}

} // namespace
