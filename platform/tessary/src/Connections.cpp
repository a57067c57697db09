// Bookkeeping of a server's connections on its I/O thread.
#include "Connections.h"

#include <algorithm>
#include <vector>

namespace libtessary::detail {

// Keys the entry by the connection's address, which remove and panelOpened look up with a
// reference to the same object.
void Connections::add(std::shared_ptr<Connection> connection, bool counted)
{
    // The address is read before the move below leaves `connection` empty.
    const Connection* key = connection.get();
    entries_.emplace(key, Entry{std::move(connection), counted, false});
    counted_ += counted ? 1 : 0;
}

void Connections::remove(const Connection& connection)
{
    const auto entry = entries_.find(&connection);
    if (entry == entries_.end()) {
        return;
    }
    // Only connections added as counted lower the count, so a refused connection never frees room
    // it did not take.
    counted_ -= entry->second.counted ? 1 : 0;
    entries_.erase(entry);
    // The callback runs after the erase, so it already sees one open socket fewer, e.g. when
    // deciding to accept again at the socket limit.
    if (ended_) {
        ended_();
    }
}

void Connections::panelOpened(const Connection& panel)
{
    const auto entry = entries_.find(&panel);
    if (entry == entries_.end()) {
        return;
    }
    // The panel flag puts it in every later broadcast; the last text catches it up with what was
    // sent before it joined.
    entry->second.panel = true;
    if (lastText_) {
        entry->second.connection->sendText(lastText_);
    }
}

void Connections::broadcast(const std::shared_ptr<const std::string>& text)
{
    // Kept even when no panel is open, so panelOpened can send it to the next panel.
    lastText_ = text;
    // A panel that fails while it is sent the text leaves the map.
    std::vector<std::shared_ptr<Connection>> panels;
    for (const auto& [key, entry] : entries_) {
        if (entry.panel) {
            panels.push_back(entry.connection);
        }
    }
    // Each shared pointer in the copy holds its connection alive through the call, even after it
    // leaves the map.
    for (const auto& panel : panels) {
        panel->sendText(text);
    }
    logging_.debug([&] {
        return "sent a text of " + std::to_string(text->size()) + " bytes to " + std::to_string(panels.size()) +
            " panel(s)";
    });
}

void Connections::received(std::string text, std::string_view peer)
{
    // The size is taken before the text is moved into the queue.
    const std::size_t size = text.size();
    if (!waiting_.push(std::move(text))) {
        // Only the first drop of a run is logged; e.g. three drops in a row give one line then,
        // and "3 received text(s) were dropped" once a push succeeds again.
        if (droppedInARow_++ == 0) {
            logging_.line("dropping received texts: " + std::to_string(options_.maxWaitingTexts) +
                          " wait to be polled");
        }
        return;
    }
    if (droppedInARow_ > 0) {
        logging_.line(std::to_string(droppedInARow_) + " received text(s) were dropped");
        droppedInARow_ = 0;
    }
    logging_.debug(
        [&] { return "received a text of " + std::to_string(size) + " bytes from " + std::string(peer); });
}

std::vector<std::shared_ptr<Connection>> Connections::all() const
{
    // Ending a connection takes it out of the map, so the calls go through a copy.
    std::vector<std::shared_ptr<Connection>> all;
    for (const auto& [key, entry] : entries_) {
        all.push_back(entry.connection);
    }
    return all;
}

void Connections::goAwayAll()
{
    for (const auto& connection : all()) {
        connection->goAway();
    }
}

void Connections::cutAll()
{
    for (const auto& connection : all()) {
        connection->cutUnanswered();
    }
}

std::size_t Connections::mostUnsentBytes() const
{
    std::size_t most = 0;
    // Counts every entry, panel or not; zero when there are none.
    for (const auto& [key, entry] : entries_) {
        most = std::max(most, entry.connection->unsentBytes());
    }
    return most;
}

} // namespace libtessary::detail
