// The WebSocket library as tests hand it to the panel link: the real functions, except that creating
// a server fails a chosen number of times, and that deleting a server can be watched.
#pragma once

#include "framework/tessary/TessaryLibrary.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace plugintest {

class TessaryReplacement {
public:
    // The table: `Tessary_new` refuses its next `failures` calls (with null), then creates servers.
    static tessary::Library failingNew(int failures)
    {
        state() = State{failures, {}, {}};
        tessary::Library table = tessary::Library::real();
        table.newServer = &newServer;
        table.deleteServer = &deleteServer;
        return table;
    }

    // The ports of the refused calls, in order.
    static const std::vector<std::uint16_t>& refusedPorts() { return state().refused; }

    // Runs before each `Tessary_delete`.
    static void onDelete(std::function<void()> watcher) { state().deleted = std::move(watcher); }

private:
    struct State {
        int failuresLeft = 0;
        std::vector<std::uint16_t> refused;
        std::function<void()> deleted;
    };

    static State& state()
    {
        static State current;
        return current;
    }

    static TessaryServer* newServer(std::uint16_t port)
    {
        if (state().failuresLeft > 0) {
            --state().failuresLeft;
            state().refused.push_back(port);
            return nullptr;
        }
        return Tessary_new(port);
    }

    static void deleteServer(TessaryServer* server)
    {
        if (state().deleted) {
            state().deleted();
        }
        Tessary_delete(server);
    }
};

} // namespace plugintest
