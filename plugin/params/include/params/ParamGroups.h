// The three shapes of the id catalogue's entries: a group with an id of its own, an entry built
// around one main id, and a control with a hidden "Disabled" companion.
#pragma once

#include "params/ParamId.h"

#include <string_view>
#include <vector>

namespace params {

// A group whose children are built from its root id with `div`.
class ParamIDGroup {
public:
    explicit ParamIDGroup(ParamId root) : root(std::move(root)) {}

    const ParamId root;

protected:
    ParamId child(std::string_view name) const { return div(root, name); }
};

// An entry built around one main id.
class MetaParamID {
public:
    explicit MetaParamID(ParamId main) : main(std::move(main)) {}

    const ParamId main;
};

// A control and its hidden companion, the child "Disabled" of the control's id. The control's id is
// held twice: as the main id and as the id every reader of the control's value uses.
class MaybeDisabledParamID : public MetaParamID {
public:
    explicit MaybeDisabledParamID(const ParamId& id) : MetaParamID(id), enabled(id), disabled(div(id, "Disabled")) {}

    const ParamId enabled;
    const ParamId disabled;

    // The control's id, then its companion.
    std::vector<ParamId> ids() const { return {enabled, disabled}; }
};

} // namespace params
