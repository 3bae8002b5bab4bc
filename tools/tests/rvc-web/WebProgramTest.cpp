// rvc-web as a program: a termination signal closes the page's event
// streams, powers the robot off and ends the program with 128 + N; the room
// it simulates itself runs on the battery its command line gives.

#include "ChildProcess.h"
#include "Eventually.h"
#include "ScratchFolder.h"
#include "WebTestSupport.h"

#include <array>
#include <csignal>
#include <nlohmann/json.hpp>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// The port the program says it listens on; 0 when it did not say so in time.
int portOf(const ScratchFolder& folder, const std::string& name,
           const std::string& line = "rvc-web: open ") {
    const std::regex opened(line + "http://127\\.0\\.0\\.1:([0-9]+)/\n");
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

// The room the program simulates itself runs on a battery, whose level the
// state tells once the robot has read it: 20 units fall to 90 % in two moves,
// the default 300 take three moves a per cent, and with none there is no
// level at all.
struct BatteryRun {
    const char* name;
    std::vector<std::string> arguments;
    int reaches; // a level the state comes down to while it cleans; -1: null
    int atLeast; // the level it has then
};

void PrintTo(const BatteryRun& run, std::ostream* out) {
    *out << run.name;
}

class WebProgramBattery : public testing::TestWithParam<BatteryRun> {};

// The state's battery as a number, -1 for null, -2 when the state has none.
int batteryIn(const std::string& state) {
    std::smatch found;
    if (std::regex_search(state, found, std::regex("\"battery\":([0-9]+)"))) {
        return std::stoi(found[1].str());
    }
    return state.find("\"battery\":null") != std::string::npos ? -1 : -2;
}

TEST_P(WebProgramBattery, TheStateTellsTheLevelOfItsOwnRoom) {
    const BatteryRun& run = GetParam();
    const ScratchFolder folder;
    std::vector<std::string> arguments{RVC_WEB_PROGRAM, "--listen", "127.0.0.1:0", "--state",
                                       folder.file("state")};
    arguments.insert(arguments.end(), run.arguments.begin(), run.arguments.end());
    ChildProcess program(arguments, folder.file("out"), folder.file("err"));
    const int port = portOf(folder, "out");
    ASSERT_NE(port, 0) << folder.read("err");
    ASSERT_EQ(command(port, "start").status, 200);
    // Two cells cleaned at least: a battery, if there is one, has been read
    // by then.
    std::string state;
    const std::regex moved("\"cleaned\":([2-9]|[1-9][0-9])");
    ASSERT_TRUE(eventually(
        [&] {
            state = request(port, "GET", "/api/state").body;
            return std::regex_search(state, moved) && batteryIn(state) <= run.reaches;
        },
        15s))
        << state;
    EXPECT_GE(batteryIn(state), run.atLeast) << state;
    program.signal(SIGTERM);
    EXPECT_EQ(program.wait(25s), 128 + SIGTERM) << folder.read("err");
}

const BatteryRun batteryRuns[] = {
    {"Default", {}, 99, 95},
    {"TwentyUnits", {"--battery", "20"}, 90, 0},
    {"None", {"--battery", "none"}, -1, -1},
};

INSTANTIATE_TEST_SUITE_P(Table, WebProgramBattery, testing::ValuesIn(batteryRuns),
                         [](const auto& info) { return std::string(info.param.name); });

const std::string token = "0123456789abcdef-token";

struct TokenFileCase {
    const char* name;
    ::mode_t mode;
    bool warned;
};

void PrintTo(const TokenFileCase& c, std::ostream* out) {
    *out << c.name;
}

class WebProgramTokenFile : public testing::TestWithParam<TokenFileCase> {};

TEST_P(WebProgramTokenFile, OneThatOthersCanReadIsWarnedOfOnce) {
    const ScratchFolder folder;
    folder.write("token", token + "\n");
    ASSERT_EQ(::chmod(folder.file("token").c_str(), GetParam().mode), 0);
    ChildProcess program(
        {RVC_WEB_PROGRAM, "--listen", "127.0.0.1:0", "--token-file", folder.file("token")},
        folder.file("out"), folder.file("err"));
    ASSERT_NE(portOf(folder, "out"), 0) << folder.read("err");
    program.signal(SIGTERM);
    EXPECT_EQ(program.wait(25s), 128 + SIGTERM);
    const std::string warning = "rvc-web: warning: the token file '" + folder.file("token") +
                                "' can be read by others than its owner (chmod 600 it)\n";
    EXPECT_EQ(folder.read("err"), GetParam().warned ? warning : "");
}

INSTANTIATE_TEST_SUITE_P(Modes, WebProgramTokenFile,
                         testing::Values(TokenFileCase{"OwnerOnly", 0600, false},
                                         TokenFileCase{"ReadableByAll", 0644, true},
                                         TokenFileCase{"ReadableByTheGroup", 0640, true}),
                         [](const testing::TestParamInfo<TokenFileCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(WebProgram, EveryAddressIsOpenedByTheHostsNameAndAsksForTheToken) {
    const ScratchFolder folder;
    folder.write("token", token + "\n");
    ASSERT_EQ(::chmod(folder.file("token").c_str(), 0600), 0);
    ChildProcess program(
        {RVC_WEB_PROGRAM, "--listen", "0.0.0.0:0", "--token-file", folder.file("token")},
        folder.file("out"), folder.file("err"));
    const int port = portOf(folder, "out", "rvc-web: on this machine, ");
    ASSERT_NE(port, 0) << folder.read("err");
    std::array<char, 256> name{};
    ASSERT_EQ(::gethostname(name.data(), name.size() - 1), 0);
    const std::string address = std::string(name.data()) + ":" + std::to_string(port);
    const std::string out = folder.read("out");
    EXPECT_EQ(out.rfind("rvc-web: open http://" + address + "/\n", 0), 0U) << out;
    EXPECT_NE(out.find("the page asks for the token, the first line of " + folder.file("token")),
              std::string::npos)
        << out;
    // The name printed is one the page answers to.
    EXPECT_EQ(request(port, "GET", "/api/state",
                      {{"Host", address}, {"Authorization", "Bearer " + token}})
                  .status,
              200);
    program.signal(SIGTERM);
    EXPECT_EQ(program.wait(25s), 128 + SIGTERM);
}

} // namespace

// The name a person gives one of several robots is the name the program
// calls it by after a restart, from the robot's state folder.
TEST(WebProgram, ARobotsNameOutlivesTheProgram) {
    const ScratchFolder folder;
    const ScratchFolder state;
    const std::vector<std::string> line{
        RVC_WEB_PROGRAM, "--listen", "127.0.0.1:0", "--robots", "2", "--state", state.path()};
    {
        ChildProcess first(line, folder.file("out"), folder.file("err"));
        const int port = portOf(folder, "out");
        ASSERT_NE(port, 0) << folder.read("err");
        const Answer named = request(port, "POST", "/robots/rvc-2/api/name",
                                     {{"Content-Type", "application/json"}}, R"({"name":"Hall"})");
        ASSERT_EQ(named.status, 200) << named.body;
        first.signal(SIGTERM);
        ASSERT_EQ(first.wait(25s), 128 + SIGTERM) << folder.read("err");
    }
    ChildProcess second(line, folder.file("second-out"), folder.file("second-err"));
    const int port = portOf(folder, "second-out");
    ASSERT_NE(port, 0) << folder.read("second-err");
    const auto robots = nlohmann::json::parse(request(port, "GET", "/api/robots").body);
    ASSERT_EQ(robots.size(), 2U) << robots;
    EXPECT_EQ(robots[0]["name"], "rvc-1") << robots;
    EXPECT_EQ(robots[1]["name"], "Hall") << robots;
    EXPECT_EQ(folder.read("second-err"), "");
}
