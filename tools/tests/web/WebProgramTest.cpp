// rvc-web as a program: a termination signal closes the page's event
// streams, powers the robot off and ends the program with 128 + N.

#include "MqttTestSupport.h"
#include "WebTestSupport.h"

#include <csignal>
#include <regex>
#include <string>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

class WebProgramSignals : public testing::TestWithParam<int> {};

TEST_P(WebProgramSignals, CloseTheStreamsAndEndWith128PlusN) {
    const int signal = GetParam();
    const ScratchFolder folder;
    ChildProcess program({RVC_WEB_PROGRAM, "--listen", "127.0.0.1:0"}, folder.file("out"),
                         folder.file("err"));
    const std::regex opened("rvc-web: open http://127\\.0\\.0\\.1:([0-9]+)/\n");
    std::smatch found;
    std::string out;
    ASSERT_TRUE(eventually(
        [&] {
            out = folder.read("out");
            return std::regex_search(out, found, opened);
        },
        10s))
        << folder.read("err");
    const int port = std::stoi(found[1].str());

    EventStream viewer(port);
    ASSERT_NE(viewer.waitFor("event: state", 3s), std::string::npos);
    ASSERT_EQ(command(port, "start").status, 200);
    program.signal(signal);
    EXPECT_TRUE(viewer.waitForClose(10s));
    EXPECT_EQ(program.wait(25s), 128 + signal) << folder.read("err");
}

INSTANTIATE_TEST_SUITE_P(IntTermHup, WebProgramSignals, testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(sigabbrev_np(info.param));
                         });

} // namespace
