// The progress dialog and the platform facilities.
#include "FrameworkFixture.h"

#include "framework/Progress.h"
#include "framework/utils/MacUtils.h"

#include "ae/HostErrors.h"
#include "appkit/AppKit.h"

#include <gtest/gtest.h>

namespace {

using frameworktest::FrameworkFixture;

// The progress tests need the fixture's host and lifetime.
class ProgressDialog : public FrameworkFixture {};

TEST_F(ProgressDialog, ACancelIsInterruptedAndTheDialogClosesOnce)
{
    {
        // The suites and the dialog are both tied to the fixture's lifetime, and the inner block
        // ends their scope before the dispose count is read.
        const ae::SuitesProvider suites(*host.basicSuite(), lifetime.lifetime());
        const framework::Progress progress(suites, lifetime.lifetime(), "Refining", "Stop");
        EXPECT_EQ(progress.update(1, 10), framework::Progress::State::Correct);
        // When the host reports a cancel, update returns Interrupted rather than throwing.
        host.cancelProgress = true;
        EXPECT_EQ(progress.update(2, 10), framework::Progress::State::Interrupted);
        // A host error on the update call comes back as an exception carrying that error.
        host.log().failOn("PF_AppProgressDialogUpdate", PF_Err_OUT_OF_MEMORY);
        EXPECT_THROW(progress.update(3, 10), ae::AfterEffectsPFException);
        // Ending the lifetime releases the dialog, so a later update throws IllegalStateException
        // instead of reaching the host.
        lifetime.terminate();
        EXPECT_THROW(progress.update(4, 10), utils::IllegalStateException) << "released with its lifetime";
    }
    // The dialog was disposed at termination; leaving the scope afterwards must not dispose it a
    // second time.
    EXPECT_EQ(host.log().count("PF_DisposeAppProgressDialog"), 1);
}

TEST_F(ProgressDialog, ADialogNeverUpdatedStillClosesOnce)
{
    const ae::SuitesProvider suites(*host.basicSuite(), lifetime.lifetime());
    const framework::Progress progress(suites, lifetime.lifetime(), "Refining", "Stop");
    // Even without a single update, ending the lifetime disposes the dialog exactly once.
    lifetime.terminate();
    EXPECT_EQ(host.log().count("PF_DisposeAppProgressDialog"), 1);
}

class Platform : public ::testing::Test {
protected:
    // Clears the appkit state these tests change, such as the application state and the list of
    // opened addresses, so each test starts fresh.
    void TearDown() override { appkit::reset(); }
};

TEST_F(Platform, KeyMonitorsTrackSpaceAndHAndPassEveryEventOn)
{
    auto& keyboard = utils::Keyboard::instance();
    using KEY = utils::Keyboard::KEY;
    // Each event goes through the installed monitors; the same event object must come back
    // untouched, so the keyboard only watches and never swallows or edits an event.
    const auto send = [](appkit::EventType type, std::uint16_t code) {
        appkit::Event event{type, code};
        EXPECT_EQ(appkit::dispatchEvent(&event), &event) << "handed on unchanged";
        EXPECT_EQ(event.keyCode, code);
    };
    EXPECT_FALSE(keyboard.isPressed(KEY::SPACE));
    // The test pairs code 49 with SPACE and code 4 with H.
    send(appkit::EventType::KeyDown, 49);
    send(appkit::EventType::KeyDown, 49); // auto-repeat
    EXPECT_TRUE(keyboard.isPressed(KEY::SPACE));
    EXPECT_FALSE(keyboard.isPressed(KEY::H));
    send(appkit::EventType::KeyDown, 0); // another key
    send(appkit::EventType::FlagsChanged, 56); // a modifier alone
    EXPECT_TRUE(keyboard.isPressed(KEY::SPACE));
    send(appkit::EventType::KeyUp, 49);
    EXPECT_FALSE(keyboard.isPressed(KEY::SPACE));
    // A key up with no key down before it leaves H released and doesn't stop the key down that
    // follows from registering.
    send(appkit::EventType::KeyUp, 4); // key up without key down
    EXPECT_FALSE(keyboard.isPressed(KEY::H));
    send(appkit::EventType::KeyDown, 4);
    EXPECT_TRUE(keyboard.isPressed(KEY::H));
}

TEST_F(Platform, MouseButtonsAreReadFromTheCurrentEventsType)
{
    // Each case holds an application state (two flags and an optional current event) and the left
    // and right results expected from it.
    const struct {
        appkit::ApplicationState state;
        bool left, right;
    } cases[] = {
        {{true, true, appkit::Event{appkit::EventType::LeftMouseDown, 0}}, true, false},
        {{true, true, appkit::Event{appkit::EventType::RightMouseDown, 0}}, false, true},
        {{true, true, appkit::Event{appkit::EventType::LeftMouseDragged, 0}}, true, false},
        {{true, true, appkit::Event{appkit::EventType::RightMouseDragged, 0}}, false, true},
        {{true, true, appkit::Event{appkit::EventType::LeftMouseUp, 0}}, false, false},
        {{true, true, appkit::Event{appkit::EventType::RightMouseUp, 0}}, false, false},
        {{true, true, appkit::Event{appkit::EventType::OtherMouseDragged, 0}}, false, false},
        {{true, true, appkit::Event{appkit::EventType::MouseMoved, 0}}, false, false},
        {{true, false, appkit::Event{appkit::EventType::LeftMouseDown, 0}}, false, false},
        {{false, false, appkit::Event{appkit::EventType::LeftMouseDown, 0}}, false, false},
        {{true, true, std::nullopt}, false, false},
    };
    for (const auto& c : cases) {
        appkit::setApplicationState(c.state);
        // Only Down and Dragged events of the matching side count as pressed; Up, other-button and
        // move events count as not pressed.
        EXPECT_EQ(utils::Mouse::isLMB(), c.left);
        EXPECT_EQ(utils::Mouse::isRMB(), c.right);
    }
}

TEST_F(Platform, TheBrowserOpensOnlyWebAddresses)
{
    // Only the two http(s) addresses reach the opener, and the upper-case HTTP is accepted as
    // well; file, javascript, mailto, empty and free text are dropped.
    for (const char* address : {"https://corvane.example/docs", "HTTP://corvane.example", "file:///etc/passwd",
                                "javascript:alert(1)", "not an address", "", "mailto:someone@example.com"}) {
        utils::Browser::open(address);
    }
    EXPECT_EQ(appkit::openedURLs(),
              (std::vector<std::string>{"https://corvane.example/docs", "HTTP://corvane.example"}));
}

TEST_F(Platform, TheModulePathIsTheFileHoldingTheCode)
{
    // Linked statically here, so the code's file is this test executable, not a shared library.
    const path::Path module = utils::getModulePath();
    // Only the last path component, after the final '/', is compared; with no '/' at all, npos + 1
    // wraps to 0 and the whole string is compared.
    EXPECT_EQ(module.toString().substr(module.toString().find_last_of('/') + 1), "plugin_framework_tests");
}

} // namespace
