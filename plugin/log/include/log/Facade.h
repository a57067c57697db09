// The process-wide logging configuration: a minimum severity and a list of writers, each read and
// replaced atomically, so a call sees either the old or the new configuration. Tagged loggers
// (Logger.h) are its main users; anything else may write records through `write` as well.
#pragma once

#include <exception>
#include <memory>
#include <string_view>
#include <vector>

namespace logging {

// Severities of the facade, lowest first.
enum class Severity { Verbose, Debug, Info, Warn, Error, Assert };

// Receives every record that passes the minimum severity. Called from any thread, possibly from
// several at once.
class Writer {
public:
    virtual ~Writer() = default;
    virtual void write(Severity severity, std::string_view message, std::string_view tag,
                       const std::exception_ptr& exception) = 0;
};

// Info until start-up configures it.
Severity minimumSeverity();
void setMinimumSeverity(Severity minimum);
bool isLoggable(Severity severity);

// Replaces the writer list. Until it is first replaced, records go to the default writer, which
// prints them on the standard error stream.
void setWriters(std::vector<std::shared_ptr<Writer>> writers);
// The writer that prints "<Level> <tag>: <message>" and an attached exception on standard error.
std::shared_ptr<Writer> defaultWriter();

// Hands the record to every writer in list order when it passes the minimum severity.
void write(Severity severity, std::string_view tag, std::string_view message,
           const std::exception_ptr& exception = nullptr);

} // namespace logging
