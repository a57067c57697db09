// The simulated host with an effect whose controls hold the 2-D mask group, and a capture of the
// plug-in's log.
#pragma once

#include <plugintest/EffectHost.h>
#include <plugintest/ScriptedEffect.h>

#include "components/MasksManager.h"

#include "log/SinkWriter.h"
#include "params/SolidWatchParams.h"

#include <exception>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace componentstest {

// Log lines as "LEVEL|tag|message".
class LogCapture {
public:
    LogCapture()
    {
        logging::setSink([this](logging::LogLevel level, std::string_view tag, std::string_view message,
                                const std::exception_ptr& failure) {
            std::string text(message);
            if (failure) {
                try {
                    std::rethrow_exception(failure);
                } catch (const std::exception& e) {
                    text += e.what();
                } catch (...) {}
            }
            std::lock_guard lock(mutex_);
            lines_.push_back(std::string(logging::toString(level)) + "|" + std::string(tag) + "|" + text);
        });
    }
    ~LogCapture() { logging::setWriters({logging::defaultWriter()}); }

    std::vector<std::string> linesAt(const std::string& level) const
    {
        std::lock_guard lock(mutex_);
        std::vector<std::string> found;
        for (const auto& line : lines_) {
            if (line.rfind(level + "|", 0) == 0) {
                found.push_back(line);
            }
        }
        return found;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// An effect whose controls are the 2-D mask group, in its own topic.
class MaskedEffect final : public plugintest::ScriptedEffect {
public:
    MaskedEffect() : ScriptedEffect("Masked") {}

    void ecwLayout(framework::EcwContainer& root) override
    {
        framework::topic(root, params::SolidWatchParams::Masks::get().root,
                         [](framework::EcwTopic& topic) { components::MasksManager::get().layout(topic); });
    }
};

class HostFixture : public plugintest::EffectHost<MaskedEffect> {
protected:
    LogCapture log;
};

} // namespace componentstest
