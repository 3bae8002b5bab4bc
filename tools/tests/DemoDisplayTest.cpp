#include "DemoDisplay.h"

#include "MapParser.h"
#include "RoomSimulator.h"

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(DemoDisplay, FrameShowsRoomCoverageAndAlignedDeviceLines) {
    RoomSimulator simulator(MapParser::parse("#####\n#..>#\n#####\n", "room"));
    const std::vector<std::string> frame =
        DemoDisplay::frame("status", simulator.picture(),
                           {{"[DriveMotor]", "[DriveMotor] stop"},
                            {"[SweepingUnit]", "[SweepingUnit] clean with power 50"}});
    const std::vector<std::string> expected = {
        "status",
        "",
        "#####",
        "#..>#",
        "#####",
        "cleaned 0 of 3 free cells (0%)",
        "# wall  F furniture  . floor  * dust  o cleaned  ^>v< robot",
        "",
        "[DriveMotor]   stop",
        "[SweepingUnit] clean with power 50",
    };
    EXPECT_EQ(frame, expected);
}

TEST(DemoDisplay, InPlaceReplacesThePreviousFrame) {
    std::ostringstream inPlace;
    DemoDisplay display(inPlace, true);
    display.show({"one", "two"});
    display.show({"three"});
    EXPECT_EQ(inPlace.str(), "one\ntwo\n\x1b[2F\x1b[Jthree\n");

    std::ostringstream plain;
    DemoDisplay scrolling(plain, false);
    scrolling.show({"one", "two"});
    scrolling.show({"three"});
    EXPECT_EQ(plain.str(), "one\ntwo\nthree\n");
}

} // namespace
