// The panel page in a real headless browser, driven through WebDriver: start-up with the real panel
// link in this process, a panel-driven test effect on the simulated host, and the page opened at the
// published port. Between browser calls the host ticks and sends the effect idle events, as it would.
#include "framework/ComplexUIPluginDriver.h"
#include "framework/Main.h"
#include "hostsim/Host.h"
#include "plugintest/PanelEffect.h"
#include "testsupport/BuildTree.h"
#include "testsupport/HostPanel.h"
#include "webdriver/WebDriver.h"

#include <opencv2/imgcodecs.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

extern "C" A_Err AEGPMainWN(SPBasicSuite*, A_long, A_long, AEGP_PluginID, AEGP_GlobalRefcon*);

namespace {

using plugintest::PanelEffect;

framework::EcwPluginDriver* currentDriver = nullptr;

PF_Err panelEffectEntry(PF_Cmd cmd, PF_InData* in, PF_OutData* out, PF_ParamDef** params, PF_LayerDef* output,
                        void* extra)
{
    return framework::main(*currentDriver, cmd, in, out, params, output, extra);
}

// A page of another site, served from another loopback address: the browser lets it reach the
// panel server, whose handshake rules must refuse it.
class ForeignPage {
public:
    ForeignPage()
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(0x7f000002);
        socklen_t length = sizeof address;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(listener_, 4) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            throw std::system_error(errno, std::generic_category(), "the foreign page's server");
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ForeignPage(const ForeignPage&) = delete;
    ForeignPage& operator=(const ForeignPage&) = delete;
    ~ForeignPage()
    {
        // Wakes the accepting thread.
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }

    std::string url() const { return "http://127.0.0.2:" + std::to_string(port_) + "/"; }

private:
    // Answers every request with the same page until the listening socket is shut down. The browser
    // opens connections it may never use, so each is served as its request comes.
    void serve()
    {
        static const std::string answer =
            "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 24\r\nConnection: close\r\n\r\n"
            "<title>elsewhere</title>";
        std::vector<pollfd> watched{{listener_, POLLIN, 0}};
        for (;;) {
            if (::poll(watched.data(), watched.size(), -1) < 0) {
                return;
            }
            for (std::size_t i = watched.size(); i-- > 1;) {
                if (watched[i].revents == 0) {
                    continue;
                }
                char request[4096];
                if (::recv(watched[i].fd, request, sizeof request, 0) > 0) {
                    [[maybe_unused]] const ssize_t sent = ::send(watched[i].fd, answer.data(), answer.size(), MSG_NOSIGNAL);
                    ::shutdown(watched[i].fd, SHUT_WR);
                }
                ::close(watched[i].fd);
                watched.erase(watched.begin() + static_cast<std::ptrdiff_t>(i));
            }
            if (watched[0].revents != 0) {
                const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                if (connection < 0) {
                    break;
                }
                watched.push_back({connection, POLLIN, 0});
            }
        }
        for (std::size_t i = 1; i < watched.size(); ++i) {
            ::close(watched[i].fd);
        }
    }

    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::thread thread_;
};

class PanelInBrowser : public ::testing::Test {
protected:
    void SetUp() override
    {
        // At the debug level the panel library logs what it answered each request.
        setenv("CORVANE_AE_LOG_LEVEL", "debug", 1);
        host.scripts().answer("app.version", "23.6x5");
        ASSERT_EQ(host.startGeneral(&AEGPMainWN), A_Err_NONE);
        host.tick();
        const std::optional<std::string> published = host.scripts().global("wnPort");
        ASSERT_TRUE(published) << "the panel link published no port";
        port = *published;

        driver = std::make_shared<framework::ComplexUIPluginDriver>(plugin);
        currentDriver = driver.get();
        hostsim::Comp& comp = host.project().addComp("Comp", 640, 360, {1, 30});
        hostsim::Layer& layer = host.project().addLayer(comp, "Clip");
        hostsim::EffectType& type = host.registerEffect(plugin->matchName(), &panelEffectEntry);
        fx = &host.applyEffect(layer, type);
        host.project().activeItem = comp.item;
        effectId = "ID(index=0, layerID=ID(id=" + std::to_string(layer.id) + ", compItemID=/item-" +
            std::to_string(comp.item->id) + "))";

        testsupport::useDarkScheme(host);
    }

    void TearDown() override
    {
        browser.reset();
        host.closeProject();
        host.shutdown();
        currentDriver = nullptr;
        EXPECT_EQ(host.ledger().outstanding(), 0u) << host.ledger().report();
    }

    // Ticks the host (and, with `idle`, sends the effect an idle event) until `done`, at most 250 times.
    bool pumpUntil(const std::function<bool()>& done, bool idle = true)
    {
        return testsupport::pumpUntil(host, idle ? fx : nullptr, done);
    }

    std::string pageView() { return browser->execute("return document.getElementById('panel').dataset.view || '';"); }
    std::string pageConnection()
    {
        return browser->execute("return document.getElementById('panel').dataset.connection || '';");
    }
    // The text the page shows, as a person sees it.
    std::string shownText() { return browser->execute("return document.body.innerText;"); }

    // The panel library's log lines (at the debug level) that hold `part`.
    std::size_t serverLinesWith(const std::string& part)
    {
        const std::vector<std::string> lines = host.debugLogNow();
        return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.rfind("[Tessary]||", 0) == 0 && line.find(part) != std::string::npos;
        }));
    }

    hostsim::Host host;
    std::shared_ptr<PanelEffect> plugin = std::make_shared<PanelEffect>();
    std::shared_ptr<framework::ComplexUIPluginDriver> driver;
    hostsim::EffectInstance* fx = nullptr;
    std::string port;
    std::string effectId;
    std::unique_ptr<webdriver::Session> browser;
};

TEST_F(PanelInBrowser, ShowsTheToolbarRunsClicksInsideTheEffectDrawsTheHostsColoursRefusesForeignPagesAndSaysWhenItIsNotConnected)
{
    plugin->lit = false;
    browser = std::make_unique<webdriver::Session>();
    browser->navigate("http://127.0.0.1:" + port + "/");
    ASSERT_TRUE(pumpUntil([&] { return pageView() == "effect"; })) << "the page never showed the effect";

    // Divisions and buttons in description order, as the page shows them.
    const nlohmann::json shown = browser->execute(R"js(
        const panel = document.getElementById('panel');
        return {
          divisions: [...panel.querySelectorAll('div')].map((d) => d.className),
          buttons: [...panel.querySelectorAll('button')].map((b) => [b.dataset.id, b.className, b.title,
              b.disabled, [...b.querySelectorAll('svg')].map((s) => s.dataset.icon).join(' '), b.textContent]),
          checkbox: [...panel.querySelectorAll('label.wn-checkbox')].map((l) => [l.dataset.id, l.textContent,
              l.querySelector('input').checked]),
        };)js");
    EXPECT_EQ(shown["divisions"], nlohmann::json({"wn-root", "wn-toolbar", "wn-toolbar-group", "wn-toolbar-group"}));
    EXPECT_EQ(shown["buttons"], nlohmann::json::parse(R"([
        ["Track", "wn-toolbar-button-text", "Track forward", false, "", "Track"],
        ["Stop", "wn-toolbar-button-icon", "Stop tracking", false, "Stop", ""],
        ["Keys", "wn-toolbar-button-icon wn-icon-toggle", "Keyframes", false,
         "ToggleKeyframeCreate ToggleKeyframeRemove", ""],
        ["Refine", "wn-toolbar-button-text", "Refine all", true, "", "Refine"],
        ["Idle", "wn-toolbar-button-text", "Does nothing", false, "", "Idle"]])"));
    EXPECT_EQ(shown["checkbox"], nlohmann::json::parse(R"([["Lit", "Lit wireframe", false]])"));

    // A real click on the text button: the handler runs once inside "Command" and the toggle turns on.
    browser->click("button[data-id='Track']");
    ASSERT_TRUE(pumpUntil([&] {
        return !plugin->handled.empty() &&
            browser->execute("return document.querySelector(\"button[data-id='Keys']\").classList.contains('on');")
                .get<bool>();
    }));
    EXPECT_EQ(plugin->handled, (std::vector<PanelEffect::Handled>{{"Track", false, "Command", effectId}}));
    EXPECT_EQ(browser->execute(R"js(return [...document.querySelectorAll("button[data-id='Keys'] svg")]
        .map((s) => getComputedStyle(s).display !== 'none');)js"),
              nlohmann::json({false, true}))
        << "an on toggle shows its second picture";

    browser->click("label.wn-checkbox input");
    ASSERT_TRUE(pumpUntil([&] { return plugin->handled.size() == 2; }));
    EXPECT_EQ(plugin->handled.back(), (PanelEffect::Handled{"Lit", true, "Command", effectId}));

    // The scheme's colours on screen: the page's background and the inside of the on toggle.
    ASSERT_TRUE(pumpUntil([&] {
        return browser->execute("return document.querySelector('label.wn-checkbox input').checked;").get<bool>();
    }));
    const nlohmann::json geometry = browser->execute(R"js(
        const r = document.querySelector("button[data-id='Keys']").getBoundingClientRect();
        return {w: window.innerWidth, h: window.innerHeight, x: r.left + 2.5, y: r.top + r.height / 2};)js");
    const std::string png = browser->screenshot();
    {
        std::ofstream(testsupport::buildTreePath(CORVANE_BROWSER_SHOT_DIR) / "panel-browser.png", std::ios::binary) << png;
    }
    const cv::Mat shot = cv::imdecode(cv::Mat(1, static_cast<int>(png.size()), CV_8U, const_cast<char*>(png.data())),
                                      cv::IMREAD_COLOR);
    ASSERT_FALSE(shot.empty());
    const double scale = shot.cols / geometry["w"].get<double>();
    const auto pixel = [&](double x, double y) {
        return shot.at<cv::Vec3b>(static_cast<int>(y * scale), static_cast<int>(x * scale));
    };
    EXPECT_EQ(pixel(geometry["w"].get<double>() / 2, geometry["h"].get<double>() / 2), cv::Vec3b(30, 30, 30));
    EXPECT_EQ(pixel(geometry["x"].get<double>(), geometry["y"].get<double>()), cv::Vec3b(255, 136, 46));

    // Closing the custom UI empties the panel.
    ASSERT_EQ(host.event(*fx, hostsim::Host::EventSetup::ofType(PF_Event_CLOSE_CONTEXT)), PF_Err_NONE);
    ASSERT_TRUE(pumpUntil([&] { return pageView() == "none"; }, false));
    EXPECT_EQ(browser->findAll("#panel button").size(), 0u);
    std::string text = shownText();
    EXPECT_NE(text.find("No effect to show."), std::string::npos) << text;
    EXPECT_EQ(text.find("Connecting to the plug-in"), std::string::npos) << text;

    // A page of another site is refused by the server itself, which answers its handshake 403 (the
    // browser fails the WebSocket of a server that is down alike).
    const std::size_t forbiddenBefore = serverLinesWith(" GET /: 403");
    const ForeignPage foreign;
    browser->navigate(foreign.url());
    const nlohmann::json outcome = browser->execute(R"js(
        return new Promise((done) => {
          const socket = new WebSocket(arguments[0]);
          socket.onopen = () => done('open');
          socket.onerror = () => done('refused');
          setTimeout(() => done('no answer'), 10000);
        });)js",
                                                    nlohmann::json::array({"ws://127.0.0.1:" + port + "/"}));
    EXPECT_EQ(outcome, "refused");
    EXPECT_TRUE(pumpUntil([&] { return serverLinesWith(" GET /: 403") == forbiddenBefore + 1; }, false))
        << "the server answered no handshake 403";

    // Without a WebSocket the page says that it is connecting to the plug-in, not that no effect is
    // selected: the host quits and deletes the panel link's server.
    browser->navigate("http://127.0.0.1:" + port + "/");
    ASSERT_TRUE(pumpUntil([&] { return pageConnection() == "open"; }, false));
    host.closeProject();
    host.shutdown();
    ASSERT_TRUE(pumpUntil([&] { return pageConnection() != "open"; }, false));
    text = shownText();
    EXPECT_NE(text.find("Connecting to the plug-in… Retrying until it answers."), std::string::npos) << text;
    EXPECT_EQ(text.find("No effect to show."), std::string::npos) << text;
}

} // namespace
