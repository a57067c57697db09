// Walks over an Effect Controls tree, and the root every effect's tree hangs from.
#pragma once

#include "framework/EcwElements.h"

#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

namespace framework::ecw {

// `visit` of the element and of every descendant in pre-order (the element, then each child's subtree
// in order), collected in that order. Only containers (the root and topics) have descendants.
template <class F>
auto traverse(const EcwElement& element, F&& visit)
{
    using R = std::invoke_result_t<F&, const EcwElement&>;
    std::vector<R> results;
    const std::function<void(const EcwElement&)> walk = [&](const EcwElement& e) {
        results.push_back(visit(e));
        if (const auto* container = dynamic_cast<const EcwContainer*>(&e)) {
            for (const auto& child : container->children) {
                walk(*child);
            }
        }
    };
    walk(element);
    return results;
}

// The first element in pre-order from `start` whose id is `id`, or null.
const EcwElement* findElement(const params::ParamId& id, const EcwElement& start);
EcwElement* findElement(const params::ParamId& id, EcwElement& start);

// The root of an effect's tree: the input layer, the anchor, what `layout` appends, the events receiver.
std::shared_ptr<EcwRoot> buildRoot(const std::function<void(EcwContainer&)>& layout);

} // namespace framework::ecw
