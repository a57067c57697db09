// Reading a product's state text through the C interface. The families answer 1 for a text read and 0
// for one that cannot be read; a host learns why from wn_getLastErrorMessage after a 0. The error kind
// is left as it is: an unreadable text is an answer of these calls, not their failure, and a host that
// checks the kind after every call still sees the 0.
#pragma once

#include "corvane/wn.h"
#include "frame/Frame.h"
#include "frame/Handles.h"

#include "wn/utils/ReadRefusal.h"

#include <string>

namespace wn::c::detail {

inline constexpr char STATE_TEXT_NOT_READ[] = "The state text was not read: ";

// `product.deserialize(text)` as the answer of a family's _deserialize.
template <class Product>
wn_bool answerStateRead(Product& product, char const* state)
{
    const std::string text = nonNull(state, "state");
    const utils::RefusalRecorder refusal;
    if (product.deserialize(text))
        return 1;
    setLastErrorText(STATE_TEXT_NOT_READ +
                     (refusal.reason().empty() ? std::string("no reason given") : refusal.reason()));
    return 0;
}

} // namespace wn::c::detail
