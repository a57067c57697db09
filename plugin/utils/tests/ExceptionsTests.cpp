// Which failures a guard may absorb.
#include "utils/Exceptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

TEST(OrdinaryFailure, OnlyOutOfMemoryTheNotImplementedErrorAndNonStandardThrowsAreFatal)
{
    // Each case pairs a thrower with the verdict expected from isOrdinaryFailure, and the name
    // tags a failing expectation so the loop shows which case broke.
    struct Case {
        const char* name;
        std::function<void()> raise;
        bool ordinary;
    };
    const std::vector<Case> cases = {
        {"plug-in exception", [] { throw utils::Exception("x"); }, true},
        {"illegal state", [] { throw utils::IllegalStateException("x"); }, true},
        {"standard failure", [] { throw std::out_of_range("x"); }, true},
        {"out of memory", [] { throw std::bad_alloc(); }, false},
        {"not implemented", [] { throw utils::NotImplementedError(); }, false},
        {"not a standard exception", [] { throw 42; }, false},
    };
    for (const Case& c : cases) {
        // This starts empty and only the catch-all fills it, so every kind of thrown value,
        // including the int, reaches isOrdinaryFailure as an exception_ptr.
        std::exception_ptr failure;
        try {
            c.raise();
        } catch (...) {
            failure = std::current_exception();
        }
        EXPECT_EQ(utils::isOrdinaryFailure(failure), c.ordinary) << c.name;
    }
    // An empty exception_ptr, meaning nothing was captured, must not count as an ordinary failure
    // either.
    EXPECT_FALSE(utils::isOrdinaryFailure(nullptr));
}

TEST(OrdinaryFailure, TheNotImplementedErrorIsOutsideThePluginsExceptionFamily)
{
    const utils::NotImplementedError error;
    EXPECT_STREQ(error.what(), "An operation is not implemented.");
    // Casting through std::exception checks at run time that NotImplementedError does not derive
    // from utils::Exception, matching the first test where it is fatal while utils::Exception is
    // ordinary.
    EXPECT_EQ(dynamic_cast<const utils::Exception*>(static_cast<const std::exception*>(&error)), nullptr);
}

TEST(MissingFieldException, NamesOneFieldOrEveryMissingFieldInOrder)
{
    const utils::MissingFieldException one("id", "io.corvane.params.ParamId");
    EXPECT_STREQ(one.what(),
                 "Field 'id' is required for type with serial name 'io.corvane.params.ParamId', but it was missing");
    EXPECT_EQ(one.missingFields(), std::vector<std::string>{"id"});

    // The vector form keeps the given order in both missingFields and the bracketed,
    // comma-separated message, and switches to plural wording where a single field gets singular
    // wording.
    const utils::MissingFieldException several(std::vector<std::string>{"effectId", "event"},
                                               "io.corvane.framework.EventMessage");
    EXPECT_STREQ(several.what(),
                 "Fields [effectId, event] are required for type with serial name "
                 "'io.corvane.framework.EventMessage', but they were missing");
    EXPECT_EQ(several.missingFields(), (std::vector<std::string>{"effectId", "event"}));
}

} // namespace
