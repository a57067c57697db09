// Registration of the core log handler on the real core, which keeps the first handler of a process:
// this executable has a single test. The core's update check writes a debug line naming the plug-in
// on one of the core's worker threads; the check is pointed at a closed loopback port.
#include "corvane/wn.h"
#include "corvane/wn/CoreLog.h"

#include <testsupport/CoreDebugLogging.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Line {
    std::string text;
    std::thread::id thread;
};

struct Recorder {
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<Line> lines;

    void add(const std::string& text)
    {
        {
            std::lock_guard lock(mutex);
            lines.push_back({text, std::this_thread::get_id()});
        }
        arrived.notify_all();
    }

    // The first line containing `part`, waiting up to 20 s for it.
    std::optional<Line> waitFor(const std::string& part)
    {
        std::unique_lock lock(mutex);
        std::optional<Line> found;
        arrived.wait_for(lock, std::chrono::seconds(20), [&] {
            for (const Line& line : lines) {
                if (line.text.find(part) != std::string::npos) {
                    found = line;
                    return true;
                }
            }
            return false;
        });
        return found;
    }
};

void pointTheUpdateCheckAtAClosedLocalPort()
{
    const std::filesystem::path folder = std::filesystem::path(std::getenv("HOME")) / ".config/.corvane/settings";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "CorvaneUpdater.ini") << "service-address=127.0.0.1:1\n";
    std::filesystem::permissions(folder / "CorvaneUpdater.ini",
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST(CoreLogRegistrationTest, CoreLinesReachTheHandlerDecodedWholeOnTheThreadThatLogged)
{
    pointTheUpdateCheckAtAClosedLocalPort();
    static Recorder recorder; // the core may call the handler until the process ends
    ASSERT_NO_THROW(corvane::wn::installCoreLogHandler([](const std::string& line) { recorder.add(line); }));

    const std::string pluginName = "Plüg-in ✓ 東京";
    wn_UpdatesChecker* checker = wn_UpdatesChecker_instance(2, wn_Version{23, 0, 0});
    ASSERT_NE(checker, nullptr);
    wn_UpdateResponse_delete(wn_UpdatesChecker_checkForUpdates(checker, pluginName.c_str()));

    const std::optional<Line> line = recorder.waitFor("Update check request sent for ");
    ASSERT_TRUE(line.has_value());
    EXPECT_TRUE(line->text.ends_with("] Update check request sent for " + pluginName + "\n")) << line->text;
    EXPECT_TRUE(line->text.starts_with("[")) << line->text;
    EXPECT_NE(line->thread, std::this_thread::get_id());
}

} // namespace
