// The process-wide panel link started over a stand-in of the WebSocket library that records the
// texts sent to the panel instead of serving them; the real table is back when it goes.
#pragma once

#include "framework/tessary/Tessary.h"
#include "framework/tessary/TessaryLibrary.h"

#include "utils/Lifetime.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plugintest {

class RecordedPanel {
public:
    RecordedPanel()
    {
        sent().clear();
        tessary::Library& table = tessary::library();
        table.initLogging = [](Tessary_log_callback, void*, bool) {};
        table.newServer = [](std::uint16_t) { return reinterpret_cast<TessaryServer*>(&sent()); };
        table.deleteServer = [](TessaryServer*) {};
        table.poll = [](TessaryServer*) -> const char* { return nullptr; };
        table.send = [](TessaryServer*, const char* text) { sent().emplace_back(text); };
        tessary::Tessary::companion().init(link_.lifetime(), [](std::string_view) {}, false);
    }
    ~RecordedPanel()
    {
        link_.terminate();
        tessary::library() = tessary::Library::real();
    }
    RecordedPanel(const RecordedPanel&) = delete;
    RecordedPanel& operator=(const RecordedPanel&) = delete;

    // The texts sent since the last call, in order.
    std::vector<std::string> take() { return std::exchange(sent(), {}); }

private:
    static std::vector<std::string>& sent()
    {
        static std::vector<std::string> texts;
        return texts;
    }

    utils::LifetimeDefinition link_;
};

} // namespace plugintest
