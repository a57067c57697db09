// Switches the C library's number format to a decimal comma for the life of the object, so tests can
// show that a reader does not depend on the process locale.
#pragma once

#include "face_testing/TempFolder.h"

#include <string>

namespace face_testing {

class CommaDecimalLocale {
public:
    // Compiles a small locale with localedef into a temporary folder and makes it the LC_NUMERIC locale.
    CommaDecimalLocale();
    ~CommaDecimalLocale();
    CommaDecimalLocale(CommaDecimalLocale const&) = delete;
    CommaDecimalLocale& operator=(CommaDecimalLocale const&) = delete;

    // False when the locale could not be made (no localedef on this machine); nothing was changed then.
    bool active() const { return !previous.empty(); }

private:
    TempFolder folder;
    std::string previous; // the LC_NUMERIC locale to restore
};

} // namespace face_testing
