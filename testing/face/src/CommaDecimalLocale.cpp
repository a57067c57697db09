// A decimal-comma LC_NUMERIC locale built on the fly.
#include "face_testing/CommaDecimalLocale.h"

#include "face_testing/TextFile.h"

#include <clocale>
#include <cstdlib>
#include <string>

#include <sys/wait.h>

namespace face_testing {

namespace {

constexpr char const* LOCALE_NAME = "corvane_comma";

// Only the number format is defined; the other categories are left out, which localedef -c accepts.
constexpr char const* LOCALE_SOURCE = "LC_CTYPE\ncopy \"POSIX\"\nEND LC_CTYPE\n"
                                      "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3;3\n"
                                      "END LC_NUMERIC\n";

} // namespace

CommaDecimalLocale::CommaDecimalLocale()
{
    const auto source = writeTextFile(folder.path() / "comma.src", LOCALE_SOURCE);
    const std::string command = "localedef -c -i '" + source.string() + "' -f ANSI_X3.4-1968 '" +
        (folder.path() / LOCALE_NAME).string() + "' >/dev/null 2>&1";
    // localedef answers 1 for the warnings about the categories left out.
    const int status = std::system(command.c_str());
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) > 1) {
        return;
    }
    char const* current = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = current != nullptr ? current : "C";
    char const* locPath = std::getenv("LOCPATH");
    const std::string savedLocPath = locPath != nullptr ? locPath : "";
    setenv("LOCPATH", folder.path().c_str(), 1);
    if (std::setlocale(LC_NUMERIC, LOCALE_NAME) != nullptr) {
        previous = saved;
    }
    // The locale's data is loaded by now; the search path is not needed any more.
    if (locPath != nullptr) {
        setenv("LOCPATH", savedLocPath.c_str(), 1);
    } else {
        unsetenv("LOCPATH");
    }
}

CommaDecimalLocale::~CommaDecimalLocale()
{
    if (active()) {
        std::setlocale(LC_NUMERIC, previous.c_str());
    }
}

} // namespace face_testing
