#pragma once

#include "DemoDisplay.h"
#include "DemoOptions.h"
#include "TerminationSignals.h"

#include <chrono>
#include <ostream>
#include <string>

struct RobotStatus;

// One run of rvc-demo: the robot cleans the room for the time given while
// the display shows it, then stops, powers off and waits for its loop to come
// to rest; the picture, if asked for, is kept up to date on the way.
//
// run() is for the thread that owns `signals`; `display` writes to `screen`,
// whose failure ends the run. Throws ProgramInterrupted after a termination
// signal (with the robot stopped), std::runtime_error when the simulator or
// the picture fails; a loop that does not come to rest in time ends the
// process at once (see exitWhileLoopRuns), since it still uses what the run
// holds, and so does a run whose simulator fell silent, whose exchanges under
// way would hold the end for their time-outs.
class DemoRun final {
public:
    // The longest a cleaning loop takes to come to rest after the power-off,
    // beside the time its simulator takes to answer: the exchange under way
    // may take its whole wait (2 s), the iteration may back off (2 s), then
    // it sleeps (1 s); the rest of the iteration makes no exchange (the robot
    // is fenced off), and the power-off's and the wind-down's exchanges take
    // what the simulator takes to answer them, granted on top. A second more
    // is the margin for a loaded machine.
    static constexpr std::chrono::milliseconds restBound{2000 + 2000 + 1000 + 1000};

    DemoRun(DemoOptions options, TerminationSignals& signals, DemoDisplay& display,
            std::ostream& screen);

    // The exit status: 0 when the robot cleaned its time, or stopped by
    // itself, and is at rest; 1 when the simulator stopped answering or the
    // robot failed (which the display has said).
    int run();

private:
    struct Session;
    struct End;

    End clean(Session& session);
    void noteTrouble(Session& session, const RobotStatus& status, End& reached);
    bool showFrame(Session& session, End& reached);
    void comeToRest(Session& session, const End& end);
    bool restsInTime(Session& session, const End& end);
    int report(Session& session, const End& end);
    void tellJob(Session& session);
    std::string finalState(const End& end);
    static void showStopSent(DemoDisplay::Frame& last);
    // What went wrong with the screen, empty when the frame was written.
    std::string showLastFrame(const DemoDisplay::Frame& last);

    DemoOptions options;
    TerminationSignals& signals;
    DemoDisplay& display;
    std::ostream& screen;
};
