// The example host program: tracks a rendered box through the core library's C interface and prints
// how close the track comes to the truth. A failed core call ends it with its message and exit code 2, a
// bad option with the usage and exit code 1, any other failure (an output file it cannot write) with its
// message and exit code 1.
#include "BoxTracking.h"

#include <iostream>

int main(int argc, char** argv)
{
    try {
        const std::optional<box_tracking::Options> options =
            box_tracking::parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
        if (!options) {
            std::cout << box_tracking::usage();
            return 0;
        }
        box_tracking::trackBox(*options, std::cout);
        return 0;
    } catch (box_tracking::CoreError const& e) {
        std::cerr << e.what() << "\n";
        return 2;
    } catch (std::invalid_argument const& e) {
        std::cerr << e.what() << "\n" << box_tracking::usage();
        return 1;
    } catch (std::exception const& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
}
