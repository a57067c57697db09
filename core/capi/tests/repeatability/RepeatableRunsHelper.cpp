// Records the repeatable runs in a process of its own: writes the analysis file into the folder given
// first and the records to the file given second. Exit code 1 on a failure, with its message.
#include "support/RepeatableRuns.h"
#include "testsupport/LeakCheck.h"

#include <exception>
#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: " << argv[0] << " <folder> <records file>\n";
        return 2;
    }
    try {
        capi_test::writeRunRecords(capi_test::recordRepeatableRuns(argv[1]), argv[2]);
        testsupport::checkLeaksBeforeExit();
        return 0;
    } catch (std::exception const& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
}
