// A facade writer that keeps the lines of one tag.
#include "pluginlog_testing/RecordedLog.h"

#include <mutex>
#include <utility>

namespace pluginlog_testing {

// Keeps only the lines whose tag equals the one given at construction and stores each as a
// severity letter, a bar and the message. The vector is guarded by a mutex, so writing threads and
// the test's take() can run at once. The RecordedLog constructor installs this writer as the
// facade's only one. The destructor restores the default writer and the Info minimum, whatever was
// set before.
class RecordedLog::Writer : public logging::Writer {
public:
    explicit Writer(std::string tag) : tag_(std::move(tag)) {}

    void write(logging::Severity severity, std::string_view message, std::string_view tag,
               const std::exception_ptr&) override
    {
        if (tag != tag_) {
            return;
        }
        static constexpr char letters[] = {'V', 'D', 'I', 'W', 'E', 'A'};
        // The enum's integer value indexes the letters, so a severity whose value is 3 gives 'W'.
        std::string line(1, letters[static_cast<int>(severity)]);
        line += '|';
        line += message;
        std::lock_guard lock(mutex_);
        lines_.push_back(std::move(line));
    }

    std::vector<std::string> take()
    {
        std::lock_guard lock(mutex_);
        // take() returns the old vector and leaves an empty one, so each line is handed out by one
        // call only.
        return std::exchange(lines_, {});
    }

private:
    const std::string tag_;
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

RecordedLog::RecordedLog(std::string tag, logging::Severity minimum) : writer_(std::make_shared<Writer>(std::move(tag)))
{
    logging::setWriters({writer_});
    logging::setMinimumSeverity(minimum);
}

RecordedLog::~RecordedLog()
{
    logging::setMinimumSeverity(logging::Severity::Info);
    logging::setWriters({logging::defaultWriter()});
}

std::vector<std::string> RecordedLog::take()
{
    return writer_->take();
}

} // namespace pluginlog_testing
