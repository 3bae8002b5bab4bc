// rvc-demo: a robot built from the rvc_core library cleans a simulated room
// for a while, and the room is shown with what the robot has cleaned.

#include "DemoDisplay.h"
#include "DemoOptions.h"
#include "DemoRun.h"
#include "ProgramErrors.h"
#include "ProgramStart.h"
#include "StandardFlags.h"
#include "TerminationSignals.h"

#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/ioctl.h>
#include <unistd.h>

namespace {

DemoDisplay::Size windowSize() {
    winsize window{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &window) == 0 && window.ws_col > 0 &&
        window.ws_row > 0) {
        return {window.ws_col, window.ws_row};
    }
    return {};
}

// In place on a terminal, frame after frame otherwise.
int runOnScreen(const DemoOptions& options, TerminationSignals& signals) {
    // The screen keeps standard output's own buffer: the run sends std::cout,
    // which the robot's devices write to, elsewhere.
    std::ostream screen(std::cout.rdbuf());
    if (::isatty(STDOUT_FILENO) == 1) {
        DemoDisplay display(screen, std::cerr, windowSize, ::isatty(STDERR_FILENO) == 1);
        return DemoRun(options, signals, display, screen).run();
    }
    DemoDisplay display(screen, std::cerr);
    return DemoRun(options, signals, display, screen).run();
}

} // namespace

int main(int argc, char** argv) {
    // The room shown is what the demo is for: with nowhere to show it, it
    // has nothing to do, and /dev/null in its place would hide that.
    const bool outputOpen = isOpenDescriptor(STDOUT_FILENO);
    if (!prepareStandardDescriptors()) {
        return 1;
    }
    return exitStatusOf("rvc-demo", [&] {
        if (!outputOpen) {
            throw std::runtime_error("cannot write to standard output: it is closed");
        }
        const std::vector<std::string> arguments(argv + 1, argv + argc);
        if (StandardFlags::answer("rvc-demo", arguments, DemoOptions::usage(), std::cout)) {
            return 0;
        }
        const DemoOptions options = DemoOptions::parse(arguments);
        TerminationSignals signals;
        return runOnScreen(options, signals);
    });
}
