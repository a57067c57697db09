// A WebDriver client for tests: it starts chromedriver on a free loopback port and opens one headless
// Chromium session with a temporary profile, no background networking and every proxy pointed at a
// closed loopback port, so the browser reaches nothing but this machine. Each call waits for its
// answer at most the client's deadline; a WebDriver error raises WebDriverError with its message.
#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <sys/types.h>
#include <vector>

namespace webdriver {

class WebDriverError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Options {
    std::filesystem::path driver = "/usr/bin/chromedriver";
    std::filesystem::path browser = "/usr/bin/chromium";
    int windowWidth = 800;
    int windowHeight = 600;
    std::chrono::milliseconds wait{20000};
};

// One element of the page, as WebDriver names it.
struct Element {
    std::string reference;
};

class Session {
public:
    // Starts the driver and the browser; raises WebDriverError when either is missing or refuses.
    explicit Session(const Options& options = {});
    // Ends the session, the driver process and the temporary profile.
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    void navigate(const std::string& url);
    // Runs `script` (a function body) with `arguments` and returns its JSON result.
    nlohmann::json execute(const std::string& script, const nlohmann::json& arguments = nlohmann::json::array());
    std::vector<Element> findAll(const std::string& cssSelector);
    // The first match; raises WebDriverError when there is none.
    Element find(const std::string& cssSelector);
    // A real click: the browser moves the pointer to the element's centre and presses it.
    void click(const Element& element);
    // A real click on the first match. A page that redraws itself may replace the element between the
    // look-up and the click: it is looked up again, a few times at most.
    void click(const std::string& cssSelector);
    // The page's pixels as PNG bytes.
    std::string screenshot();

private:
    // Deletes the session, ends the driver and removes the profile; each step at most once.
    void end() noexcept;
    nlohmann::json command(const std::string& method, const std::string& path, const nlohmann::json& body);

    Options options_;
    std::filesystem::path profile_;
    pid_t driverProcess_ = -1;
    std::uint16_t port_ = 0;
    std::string session_;
};

} // namespace webdriver
