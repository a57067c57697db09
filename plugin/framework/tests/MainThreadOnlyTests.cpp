// The process-wide registries of the host's main thread, which take no lock: a call from another
// thread is refused before it touches them.
#include "../src/framework/DuplicateDetection.h"
#include "../src/framework/PanelEffects.h"

#include "framework/InstanceObjects.h"
#include "utils/Dynamic.h"
#include "utils/Exceptions.h"

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

TEST(MainThreadOnly, EachRegistryRefusesACallFromAnotherThread)
{
    const utils::Dynamic::Map withToken;
    // Called here on the main thread before any worker thread touches the registries.
    framework::instanceTokenOrNew(withToken);
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"the live records", [] { framework::forgetLiveRecord(nullptr); }},
        {"the flat holders", [] { framework::forgetFlattened(nullptr); }},
        {"the texts sent to the panel", [] { framework::panelEffect("never sent"); }},
        {"the set-down endings", [&withToken] { framework::endInstanceObjectsAtSetdown(withToken); }},
    };
    for (const auto& [registry, call] : calls) {
        // Labels any failure with the registry under test.
        SCOPED_TRACE(registry);
        std::exception_ptr failure;
        // An exception cannot leave the worker thread, so it is caught there and carried back in
        // failure; join orders the read that follows.
        std::thread([&] {
            try {
                call();
            } catch (...) {
                failure = std::current_exception();
            }
        }).join();
        try {
            if (failure) {
                // Rethrowing on this thread lets the catch below check the type and that the
                // message names the main thread.
                std::rethrow_exception(failure);
            }
            // Reached only when the worker threw nothing.
            ADD_FAILURE() << "a call from another thread went through";
        } catch (const utils::IllegalStateException& e) {
            EXPECT_NE(std::string(e.what()).find("main thread"), std::string::npos) << e.what();
        }
        // The same call from the main thread must pass, so the refusal depends on the thread and
        // not on the arguments.
        EXPECT_NO_THROW(call()) << "on the main thread";
    }
}

} // namespace
