// The process-wide configuration of the logging facade and its default writer.
#include "log/Facade.h"

#include "log/ExceptionText.h"
#include "log/LogLevel.h"

#include <atomic>
#include <mutex>
#include <cstdio>
#include <string>

namespace logging {
namespace {

using WriterList = std::vector<std::shared_ptr<Writer>>;

class StandardErrorWriter final : public Writer {
public:
    void write(Severity severity, std::string_view message, std::string_view tag,
               const std::exception_ptr& exception) override
    {
        std::string line;
        line += toString(toLogLevel(severity));
        line += ' ';
        line += tag;
        line += ": ";
        line += message;
        if (exception) {
            if (!message.empty()) {
                line += '\n';
            }
            line += exceptionText(exception);
        }
        line += '\n';
        std::fputs(line.c_str(), stderr);
    }
};

std::atomic<Severity>& minimum()
{
    static std::atomic<Severity> value{Severity::Info};
    return value;
}

// The current writer list. Writers are swapped rarely and read on every line: readers copy the pointer
// under a short lock and write outside it, so a swap never waits for a slow writer. (libstdc++ 12's
// atomic shared_ptr releases its internal lock with relaxed ordering, which ThreadSanitizer reports.)
struct WriterListHolder {
    std::mutex mutex;
    std::shared_ptr<const WriterList> list = std::make_shared<const WriterList>(WriterList{defaultWriter()});

    std::shared_ptr<const WriterList> load()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return list;
    }

    void store(std::shared_ptr<const WriterList> writers)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        list.swap(writers);
    }
};

WriterListHolder& writerList()
{
    static WriterListHolder holder;
    return holder;
}

} // namespace

Severity minimumSeverity()
{
    return minimum().load(std::memory_order_acquire);
}

void setMinimumSeverity(Severity severity)
{
    minimum().store(severity, std::memory_order_release);
}

bool isLoggable(Severity severity)
{
    return severity >= minimumSeverity();
}

void setWriters(std::vector<std::shared_ptr<Writer>> writers)
{
    writerList().store(std::make_shared<const WriterList>(std::move(writers)));
}

std::shared_ptr<Writer> defaultWriter()
{
    static const std::shared_ptr<Writer> writer = std::make_shared<StandardErrorWriter>();
    return writer;
}

void write(Severity severity, std::string_view tag, std::string_view message, const std::exception_ptr& exception)
{
    if (!isLoggable(severity)) {
        return;
    }
    const std::shared_ptr<const WriterList> writers = writerList().load();
    for (const auto& writer : *writers) {
        writer->write(severity, message, tag, exception);
    }
}

} // namespace logging
