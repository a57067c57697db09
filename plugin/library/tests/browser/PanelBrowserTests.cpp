// The panel page in a real headless browser, driven through WebDriver: start-up with the real panel
// link in this process, a panel-driven test effect on the simulated host, and the page opened at the
// published port. Between browser calls the host ticks and sends the effect idle events, as it would.
#include "framework/ComplexUIPluginDriver.h"
#include "framework/Main.h"
#include "hostsim/Host.h"
#include "plugintest/PanelEffect.h"
#include "webdriver/WebDriver.h"

#include <opencv2/imgcodecs.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

extern "C" A_Err AEGPMainWN(SPBasicSuite*, A_long, A_long, AEGP_PluginID, AEGP_GlobalRefcon*);

namespace {

// An event of `type` with the host's default window and mappings.
using plugintest::PanelEffect;

framework::EcwPluginDriver* currentDriver = nullptr;

PF_Err panelEffectEntry(PF_Cmd cmd, PF_InData* in, PF_OutData* out, PF_ParamDef** params, PF_LayerDef* output,
                        void* extra)
{
    return framework::main(*currentDriver, cmd, in, out, params, output, extra);
}

PF_App_Color colour16(int r, int g, int b)
{
    return PF_App_Color{static_cast<A_u_short>(r * 257), static_cast<A_u_short>(g * 257),
                        static_cast<A_u_short>(b * 257)};
}

class PanelInBrowser : public ::testing::Test {
protected:
    void SetUp() override
    {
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

        host.appColors[1000] = colour16(30, 30, 30);
        host.appColors[23] = colour16(90, 90, 90);
        host.appColors[5] = colour16(46, 136, 255);
        host.appColors[55] = colour16(250, 250, 250);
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
        for (int tick = 0; tick < 250; ++tick) {
            host.tick();
            if (idle) {
                EXPECT_EQ(host.event(*fx, hostsim::Host::EventSetup::ofType(PF_Event_IDLE)), PF_Err_NONE);
            }
            if (done()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    std::string pageView() { return browser->execute("return document.getElementById('panel').dataset.view || '';"); }

    hostsim::Host host;
    std::shared_ptr<PanelEffect> plugin = std::make_shared<PanelEffect>();
    std::shared_ptr<framework::ComplexUIPluginDriver> driver;
    hostsim::EffectInstance* fx = nullptr;
    std::string port;
    std::string effectId;
    std::unique_ptr<webdriver::Session> browser;
};

TEST_F(PanelInBrowser, ShowsTheToolbarRunsClicksInsideTheEffectDrawsTheHostsColoursAndRefusesForeignPages)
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
    browser->click(browser->find("button[data-id='Track']"));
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

    browser->click(browser->find("label.wn-checkbox input"));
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
        std::ofstream(CORVANE_BROWSER_SHOT_DIR "/panel-browser.png", std::ios::binary) << png;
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

    // A page without an origin of this machine (a data: page's origin is "null") is refused.
    browser->navigate("data:text/html,<title>elsewhere</title>");
    const nlohmann::json outcome = browser->execute(R"js(
        return new Promise((done) => {
          const socket = new WebSocket(arguments[0]);
          socket.onopen = () => done('open');
          socket.onerror = () => done('refused');
          setTimeout(() => done('no answer'), 10000);
        });)js",
                                                    nlohmann::json::array({"ws://127.0.0.1:" + port + "/"}));
    EXPECT_EQ(outcome, "refused");
}

} // namespace
