// The WebDriver session over chromedriver's HTTP interface on 127.0.0.1.
#include "webdriver/WebDriver.h"

#include "panelclient/PanelClient.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <string_view>
#include <thread>

// Drives chromedriver over its HTTP interface on loopback. The Session constructor checks both
// programs, makes a temporary profile, starts the driver on a free port with its output discarded,
// and polls /status until the driver is ready. It then posts the capabilities that open the
// browser session. Every later call goes through command(), which builds the session's path, sends
// the JSON and turns any non-200 answer into WebDriverError. end() undoes the constructor's steps
// and clears each marker as it goes, so calling it again does nothing. environ passes this
// process's environment to the driver.
extern char** environ;

namespace webdriver {
namespace {

// The key under which WebDriver hands out element references.
constexpr const char* elementKey = "element-6066-11e4-a52e-4f735466cecf";

// A loopback port nothing listens on at the moment of asking.
std::uint16_t freeLoopbackPort()
{
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    if (socket < 0) {
        throw WebDriverError("no socket for a free port");
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Binding to port 0 lets the kernel choose; getsockname reads the choice back before the
    // socket is closed and the port freed.
    const bool found = ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    ::close(socket);
    if (!found) {
        throw WebDriverError("no free loopback port");
    }
    return ntohs(address.sin_port);
}

std::string decodeBase64(const std::string& text)
{
    std::array<int, 256> values{};
    // -1 marks every byte outside the alphabet, so such bytes are skipped below.
    values.fill(-1);
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < alphabet.size(); ++i) {
        values[static_cast<unsigned char>(alphabet[i])] = static_cast<int>(i);
    }
    std::string bytes;
    unsigned int buffer = 0;
    int bits = 0;
    for (const char c : text) {
        const int value = values[static_cast<unsigned char>(c)];
        if (value < 0) {
            continue; // padding and line breaks
        }
        // Six bits are added per character, and a byte is emitted whenever eight are available.
        // For "TQ", the buffer becomes 19<<6|16 = 1232 with 12 bits; 4 remain, and 1232>>4 = 77 is
        // emitted.
        buffer = (buffer << 6) | static_cast<unsigned int>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<char>((buffer >> bits) & 0xFF));
        }
    }
    return bytes;
}

pid_t spawnQuietly(const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        // posix_spawn takes non-const pointers; the strings outlive the call, so the pointers stay
        // valid.
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdout and stderr are opened on /dev/null.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    // posix_spawn does not search PATH, so the first argument must be a path. It returns an error
    // number rather than -1.
    const int failed = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed) {
        throw WebDriverError("can't start " + arguments.front());
    }
    return child;
}

} // namespace

Session::Session(const Options& options) : options_(options)
{
    for (const std::filesystem::path& program : {options_.driver, options_.browser}) {
        if (::access(program.c_str(), X_OK) != 0) {
            throw WebDriverError(program.string() + " is not installed");
        }
    }
    std::string profile = (std::filesystem::temp_directory_path() / "webdriver-profile-XXXXXX").string();
    // mkdtemp replaces the Xs in place, so it writes into the string's own buffer.
    if (!::mkdtemp(profile.data())) {
        throw WebDriverError("can't make a temporary profile");
    }
    profile_ = profile;
    port_ = freeLoopbackPort();
    driverProcess_ = spawnQuietly({options_.driver.string(), "--port=" + std::to_string(port_),
                                   "--allowed-ips=127.0.0.1", "--log-level=OFF"});

    // One deadline covers all the polls, and each request is also capped by the same wait.
    const auto deadline = std::chrono::steady_clock::now() + options_.wait;
    for (;;) {
        try {
            const panelclient::HttpAnswer status = panelclient::request(port_, {.target = "/status"}, options_.wait);
            // A missing "ready" counts as not ready; a parse failure is caught below like a
            // refused connection.
            if (status.status == 200 && nlohmann::json::parse(status.body)["value"].value("ready", false)) {
                break;
            }
        } catch (const std::exception&) {
            // not listening yet
        }
        if (std::chrono::steady_clock::now() > deadline) {
            // A constructor that throws gets no destructor call, so the driver and the profile are
            // cleaned up here.
            end();
            throw WebDriverError("chromedriver did not get ready");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }

    // Every proxied request goes to a port nothing listens on; loopback is reached directly.
    const std::uint16_t closedPort = freeLoopbackPort();
    const nlohmann::json arguments = {
        "--headless=new",
        "--no-sandbox",
        "--user-data-dir=" + profile_.string(),
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
        "--disable-default-apps",
        "--disable-extensions",
        "--no-first-run",
        "--no-default-browser-check",
        "--disable-dev-shm-usage",
        "--disable-gpu",
        "--proxy-server=http://127.0.0.1:" + std::to_string(closedPort),
        "--window-size=" + std::to_string(options_.windowWidth) + "," + std::to_string(options_.windowHeight),
    };
    const nlohmann::json capabilities = {
        {"capabilities",
         {{"alwaysMatch",
           {{"browserName", "chrome"},
            {"goog:chromeOptions", {{"binary", options_.browser.string()}, {"args", arguments}}}}}}}};
    try {
        // at() throws when the answer has no sessionId; either way, end() runs before the
        // exception is rethrown.
        session_ = command("POST", "/session", capabilities).at("sessionId").get<std::string>();
    } catch (...) {
        end();
        throw;
    }
}

Session::~Session()
{
    end();
}

void Session::end() noexcept
{
    if (!session_.empty()) {
        try {
            // With an empty path and a null body, this sends DELETE /session/<id> with no body.
            command("DELETE", "", nullptr);
        } catch (const std::exception&) {
            // the driver is ended below either way
        }
        session_.clear();
    }
    if (driverProcess_ > 0) {
        ::kill(driverProcess_, SIGTERM);
        ::waitpid(driverProcess_, nullptr, 0);
        driverProcess_ = -1;
    }
    if (!profile_.empty()) {
        std::error_code ignored;
        // The error_code overload does not throw, which keeps end() noexcept.
        std::filesystem::remove_all(profile_, ignored);
        profile_.clear();
    }
}

nlohmann::json Session::command(const std::string& method, const std::string& path, const nlohmann::json& body)
{
    panelclient::HttpRequest request;
    request.method = method;
    // Only "/session" itself is sent bare; every other path is placed under the current session
    // id.
    request.target = (path == "/session" ? path : "/session/" + session_ + path);
    if (!body.is_null()) {
        request.headers.emplace_back("Content-Type", "application/json; charset=utf-8");
        request.body = body.dump();
    }
    const panelclient::HttpAnswer answer = panelclient::request(port_, request, options_.wait);
    // With exceptions turned off, a body that is not JSON yields a discarded value rather than
    // throwing.
    const nlohmann::json reply = nlohmann::json::parse(answer.body, nullptr, false);
    if (reply.is_discarded() || !reply.contains("value")) {
        throw WebDriverError(method + " " + path + ": HTTP " + std::to_string(answer.status));
    }
    const nlohmann::json& value = reply["value"];
    if (answer.status != 200) {
        // The driver's message is carried in the exception text, and click(selector) checks it for
        // "stale element".
        const std::string message = value.is_object() ? value.value("message", "") : "";
        throw WebDriverError(method + " " + path + ": " + message);
    }
    return value;
}

void Session::navigate(const std::string& url)
{
    command("POST", "/url", {{"url", url}});
}

nlohmann::json Session::execute(const std::string& script, const nlohmann::json& arguments)
{
    return command("POST", "/execute/sync", {{"script", script}, {"args", arguments}});
}

std::vector<Element> Session::findAll(const std::string& cssSelector)
{
    std::vector<Element> found;
    for (const nlohmann::json& element :
         command("POST", "/elements", {{"using", "css selector"}, {"value", cssSelector}})) {
        // Each array entry holds the element reference under elementKey; at() throws if the key is
        // missing.
        found.push_back({element.at(elementKey).get<std::string>()});
    }
    return found;
}

Element Session::find(const std::string& cssSelector)
{
    std::vector<Element> found = findAll(cssSelector);
    if (found.empty()) {
        throw WebDriverError("no element matches " + cssSelector);
    }
    return found.front();
}

void Session::click(const Element& element)
{
    // An empty object is sent because a null body would send no body at all.
    command("POST", "/element/" + element.reference + "/click", nlohmann::json::object());
}

void Session::click(const std::string& cssSelector)
{
    constexpr int tries = 5;
    // The element is looked up anew on each try. Only a stale-element error is retried, and the
    // fifth one is rethrown.
    for (int attempt = 1;; ++attempt) {
        try {
            click(find(cssSelector));
            return;
        } catch (const WebDriverError& error) {
            if (attempt == tries || std::string_view(error.what()).find("stale element") == std::string_view::npos) {
                throw;
            }
        }
    }
}

std::string Session::screenshot()
{
    // The screenshot's value is a base64 string of the PNG bytes.
    return decodeBase64(command("GET", "/screenshot", nullptr).get<std::string>());
}

} // namespace webdriver
