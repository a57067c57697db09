// A server on a free port with its own log, for tests: the log records every line with the thread
// that wrote it, and waits are loops with a deadline.
#pragma once

#include "panelclient/PanelClient.h"
#include "tessary/Logging.h"
#include "tessary/Server.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tessarytest {

// Polls `done` until it holds or the deadline passes; true when it held.
template <class Done>
bool waitUntil(Done&& done, std::chrono::milliseconds deadline = panelclient::defaultWait)
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// 101 when the handshake succeeded, else the status it was refused with.
inline int handshakeStatus(const panelclient::PanelClient::Options& options)
{
    try {
        panelclient::PanelClient client(options);
        return 101;
    } catch (const panelclient::HandshakeRefused& refused) {
        return refused.status;
    }
}

class RecordedLines {
public:
    static void record(void* self, const char* line)
    {
        auto* lines = static_cast<RecordedLines*>(self);
        const std::lock_guard lock(lines->mutex_);
        lines->lines_.emplace_back(line);
        lines->threads_.push_back(std::this_thread::get_id());
    }

    std::vector<std::string> lines() const
    {
        const std::lock_guard lock(mutex_);
        return lines_;
    }
    std::vector<std::thread::id> threads() const
    {
        const std::lock_guard lock(mutex_);
        return threads_;
    }
    std::size_t countContaining(std::string_view part) const
    {
        const std::lock_guard lock(mutex_);
        return static_cast<std::size_t>(std::count_if(lines_.begin(), lines_.end(), [part](const std::string& line) {
            return line.find(part) != std::string::npos;
        }));
    }
    bool waitFor(std::string_view part, std::size_t count = 1) const
    {
        return waitUntil([&] { return countContaining(part) >= count; });
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    std::vector<std::thread::id> threads_;
};

// Logging that records into `lines`.
inline const libtessary::Logging& recordingInto(libtessary::Logging& logging, RecordedLines& lines, bool debug)
{
    logging.configure(&RecordedLines::record, &lines, debug);
    return logging;
}

struct TestServer {
    explicit TestServer(const libtessary::ServerOptions& options = {}, bool debug = true)
        : server(0, options, recordingInto(logging, log, debug))
    {}

    std::uint16_t port() const { return server.port(); }

    panelclient::PanelClient::Options client() const
    {
        panelclient::PanelClient::Options options;
        options.port = port();
        return options;
    }

    // The next text a panel sent, once one has come.
    std::optional<std::string> nextText()
    {
        std::optional<std::string> text;
        waitUntil([&] {
            if (const char* polled = server.poll()) {
                text = polled;
            }
            return text.has_value();
        });
        return text;
    }

    RecordedLines log;
    libtessary::Logging logging;
    libtessary::Server server;
};

} // namespace tessarytest
