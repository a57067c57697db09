// Settings set by editing a face tracker's own state text: the patch-model switch and the fixed degrees of
// freedom, which it takes only from a project state, and the three rigidities at once.
#pragma once

#include "wn/detail/MienWatchImpl.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace mienwatchtest {

inline void replaceOnce(std::string& text, std::string const& from, std::string const& to)
{
    const std::size_t at = text.rfind(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

inline std::string archiveFloat(float value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.9e", double(value));
    return buffer;
}

struct StateEdits {
    bool usePatchModel = false;
    float rigidity = 1.0f;
    float blinkingRigidity = 1.0f;
    float neckMovementRigidity = 1.0f;
    std::vector<bool> fixedDofs = std::vector<bool>(6, false);
};

// The tracker's state with the edits, restored into it.
inline void applyStateEdits(wn::detail::MienWatchImpl& tracker, StateEdits const& edits)
{
    std::string text = tracker.serialize();
    if (edits.usePatchModel) {
        replaceOnce(text, " 0 1.00000000000000008e-05 ", " 1 1.00000000000000008e-05 ");
    }
    replaceOnce(text,
                " " + archiveFloat(tracker.rigidity()) + " " + archiveFloat(tracker.blinkingRigidity()) + " " +
                    archiveFloat(tracker.neckMovementRigidity()) + " ",
                " " + archiveFloat(edits.rigidity) + " " + archiveFloat(edits.blinkingRigidity) + " " +
                    archiveFloat(edits.neckMovementRigidity) + " ");
    std::string dofs = " 6";
    for (bool fixed : edits.fixedDofs) {
        dofs += fixed ? " 1" : " 0";
    }
    replaceOnce(text, " 6 0 0 0 0 0 0 ", dofs + " ");
    ASSERT_TRUE(tracker.deserialize(text));
}

} // namespace mienwatchtest
