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

// The port the program says it listens on; 0 when it did not say so in time.
int portOf(const ScratchFolder& folder, const std::string& name) {
    const std::regex opened("rvc-web: open http://127\\.0\\.0\\.1:([0-9]+)/\n");
    std::smatch found;
    std::string out;
    if (!eventually(
            [&] {
                out = folder.read(name);
                return std::regex_search(out, found, opened);
            },
            10s)) {
        return 0;
    }
    return std::stoi(found[1].str());
}

class WebProgramSignals : public testing::TestWithParam<int> {};

TEST_P(WebProgramSignals, CloseTheStreamsAndEndWith128PlusN) {
    const int signal = GetParam();
    const ScratchFolder folder;
    ChildProcess program({RVC_WEB_PROGRAM, "--listen", "127.0.0.1:0"}, folder.file("out"),
                         folder.file("err"));
    const int port = portOf(folder, "out");
    ASSERT_NE(port, 0) << folder.read("err");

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

TEST(WebProgram, ASecondProgramOnTheSamePortIsRefused) {
    const ScratchFolder folder;
    ChildProcess first({RVC_WEB_PROGRAM, "--listen", "127.0.0.1:0"}, folder.file("out"),
                       folder.file("err"));
    const int port = portOf(folder, "out");
    ASSERT_NE(port, 0) << folder.read("err");
    ChildProcess second({RVC_WEB_PROGRAM, "--listen", "127.0.0.1:" + std::to_string(port)},
                        folder.file("second-out"), folder.file("second-err"));
    EXPECT_EQ(second.wait(10s), 1);
    EXPECT_EQ(folder.read("second-err")
                  .rfind("rvc-web: cannot listen on 127.0.0.1:" + std::to_string(port), 0),
              0U)
        << folder.read("second-err");
    EXPECT_EQ(request(port, "GET", "/api/state").status, 200);
}

} // namespace
