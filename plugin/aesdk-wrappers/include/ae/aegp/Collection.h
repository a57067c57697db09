// Host collections: lists of selectable things that a composition reports as its selection or takes
// as its new one. Disposed when their lifetime ends.
#pragma once

#include "ae/SuitesProvider.h"

#include "hostsdk/General.h"
#include "utils/Lifetime.h"

#include <functional>
#include <memory>

namespace ae::aegp {

class Comp;

class Collection {
public:
    // An empty collection.
    static std::shared_ptr<Collection> newCollection(AEGP_PluginID pluginId, const SuitesProvider& suites,
                                                     const utils::Lifetime& lifetime);
    // The composition's current selection.
    static std::shared_ptr<Collection> newFromCompSelection(AEGP_PluginID pluginId, const SuitesProvider& suites,
                                                            const Comp& comp, const utils::Lifetime& lifetime);

    void pushBack(const AEGP_CollectionItemV2& entry);

    const AEGP_CollectionSuite2& collectionSuite() const { return *collectionSuite_; }
    AEGP_Collection2H toHandle() const { return handle_.resource(); }

    Collection(const SuitesProvider& suites, const utils::Lifetime& lifetime,
               const std::function<AEGP_Collection2H()>& factory);

private:
    const SuitesProvider* suites_;
    const AEGP_CollectionSuite2* collectionSuite_;
    utils::Allocated<AEGP_Collection2H> handle_;
};

} // namespace ae::aegp
