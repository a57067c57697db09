// The main-thread test: true on the thread the process started with, false on any other.
#include "appkit/AppKit.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace {

TEST(MainThread, IsTheProcesssFirstThreadOnly)
{
    EXPECT_TRUE(appkit::isMainThread()) << "tests run on the thread main() ran on";
    bool onOther = true;
    std::thread([&] { onOther = appkit::isMainThread(); }).join();
    EXPECT_FALSE(onOther);
    EXPECT_FALSE(std::async(std::launch::async, [] { return appkit::isMainThread(); }).get());
}

} // namespace
