// rvc-web's server against clients that break the rules or its bounds, on
// raw sockets: each is refused or ended, the robot does not move, and a
// legitimate client is answered meanwhile.

#include "Eventually.h"
#include "FakeSimulator.h"
#include "MapParser.h"
#include "RoomSimulator.h"
#include "TableCases.h"
#include "WebTestSupport.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <sys/resource.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Generous: the suite runs side by side, and under ThreadSanitizer.
constexpr auto answerWait = 5s;
constexpr auto quickAnswer = 2s;

std::string withPort(std::string text, int port) {
    const std::string mark = "{port}";
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark)) {
        text.replace(at, mark.size(), std::to_string(port));
    }
    return text;
}

std::string chunked(const std::string& body, std::size_t chunk) {
    std::string text;
    for (std::size_t at = 0; at < body.size(); at += chunk) {
        const std::string part = body.substr(at, chunk);
        std::array<char, 16> size{};
        std::snprintf(size.data(), size.size(), "%zx", part.size());
        text.append(size.data()).append("\r\n").append(part).append("\r\n");
    }
    return text + "0\r\n\r\n";
}

const std::string startCommand = R"({"command":"start"})";
const std::string paddedStart =
    R"({"command":"start","pad":")" + std::string(100 * 1024, 'x') + R"("})";

std::string manyFields(int count) {
    std::string fields;
    for (int i = 0; i < count; ++i) {
        fields += "X-Field-" + std::to_string(i) + ": 1\r\n";
    }
    return fields;
}

struct BrokenCase {
    const char* name;
    std::string request; // with {port}
    int status;
};

class PageBounds : public testing::TestWithParam<BrokenCase> {};

// Each is answered with its status at once, the connection closes, and the
// robot stays where it was.
TEST_P(PageBounds, ARequestBeyondTheRulesIsRefusedAndClosed) {
    const BrokenCase& check = GetParam();
    RunningPage page;
    const auto sent = Clock::now();
    EventStream client(page.port(), withPort(check.request, page.port()), 0);
    EXPECT_EQ(client.status(answerWait), check.status) << client.received().substr(0, 200);
    EXPECT_LT(Clock::now() - sent, quickAnswer);
    EXPECT_TRUE(client.waitForClose(answerWait));
    EXPECT_EQ(client.received().find("HTTP/1.1 ", 1), std::string::npos);
    EXPECT_EQ(page.robot().status().activity, RobotStatus::Activity::docked);
}

const std::string commandHead = "POST /api/command HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n"
                                "Content-Type: application/json\r\n";
const std::string stateHead = "GET /api/state HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n";

INSTANTIATE_TEST_SUITE_P(
    Refused, PageBounds,
    testing::Values(
        BrokenCase{"ChunkedBodyOver1KiB",
                   commandHead + "Transfer-Encoding: chunked\r\n\r\n" + chunked(paddedStart, 4096),
                   413},
        BrokenCase{"DeclaredBodyOver1KiB", commandHead + "Content-Length: 100000\r\n\r\n", 413},
        BrokenCase{"NegativeLength", commandHead + "Content-Length: -1\r\n\r\n" + startCommand,
                   400},
        BrokenCase{"DifferingLengths",
                   commandHead + "Content-Length: 19\r\nContent-Length: 20\r\n\r\n" + startCommand,
                   400},
        BrokenCase{"SameLengthTwice",
                   commandHead + "Content-Length: 19\r\nContent-Length: 19\r\n\r\n" + startCommand,
                   400},
        BrokenCase{"TwoOrigins",
                   commandHead +
                       "Origin: http://127.0.0.1:{port}\r\nOrigin: http://attacker.example\r\n"
                       "Content-Length: 19\r\n\r\n" +
                       startCommand,
                   400},
        BrokenCase{"OtherCoding", commandHead + "Transfer-Encoding: gzip\r\n\r\n" + startCommand,
                   501},
        BrokenCase{"ChunkedAfterAnotherCoding",
                   commandHead + "Transfer-Encoding: gzip, chunked\r\n\r\n" +
                       chunked(startCommand, 8),
                   501},
        BrokenCase{"NoContentType",
                   "POST /api/command HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n"
                   "Content-Length: 19\r\n\r\n" +
                       startCommand,
                   415},
        BrokenCase{"TwoHosts", stateHead + "Host: 127.0.0.1:{port}\r\n\r\n", 400},
        BrokenCase{"LineWithoutColon", stateHead + "X-Broken\r\n\r\n", 400},
        BrokenCase{"NulInAValue", stateHead + std::string("X-Nul: a\0b\r\n\r\n", 14), 400},
        BrokenCase{"TooManyFields", stateHead + manyFields(200) + "\r\n", 431},
        BrokenCase{"HeadOver16KiB",
                   stateHead + "X-Large: " + std::string(20 * 1024, 'x') + "\r\n\r\n", 431}),
    CaseByName());

struct HostileJobCase {
    const char* name;
    std::string request; // with {port} and {token}
    int status;
};

class PageJobBounds : public testing::TestWithParam<HostileJobCase> {};

// A job of rooms or a room's name from a client that breaks the rules is
// refused and closed, the robot stays where it was, and a person's page is
// answered meanwhile, also while another client holds a body back.
TEST_P(PageJobBounds, ARefusedJobLeavesTheRobotAndAPersonAnswered) {
    const std::string secret = "0123456789abcdef-token";
    WebServer::Settings settings = RunningPage::loopback();
    settings.token = secret;
    RunningPage page(settings);
    std::string text = withPort(GetParam().request, page.port());
    for (std::size_t at = text.find("{token}"); at != std::string::npos;
         at = text.find("{token}")) {
        text.replace(at, 7, secret);
    }
    const std::string held = withPort("POST /api/clean-rooms HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n"
                                      "Authorization: Bearer " +
                                          secret +
                                          "\r\nContent-Type: application/json\r\n"
                                          "Content-Length: 900\r\n\r\n{\"rooms\":[",
                                      page.port());
    EventStream holder(page.port(), held, 0);
    EventStream client(page.port(), text, 0);
    const auto asked = Clock::now();
    const Answer answer =
        request(page.port(), "GET", "/api/history", {{"Authorization", "Bearer " + secret}});
    EXPECT_EQ(answer.status, 200) << answer.body;
    EXPECT_LT(Clock::now() - asked, quickAnswer);
    EXPECT_EQ(client.status(answerWait), GetParam().status) << client.received().substr(0, 300);
    EXPECT_TRUE(client.waitForClose(answerWait));
    const RobotStatus status = page.robot().status();
    EXPECT_EQ(status.activity, RobotStatus::Activity::docked);
    EXPECT_FALSE(status.on);
}

const std::string jobHead = "POST /api/clean-rooms HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n"
                            "Content-Type: application/json\r\n";
const std::string withToken = "Authorization: Bearer {token}\r\n";
const std::string oneRoom = R"({"rooms":[1]})";
const std::string oneRoomLength = "Content-Length: 13\r\n\r\n";

INSTANTIATE_TEST_SUITE_P(
    Refused, PageJobBounds,
    testing::Values(
        HostileJobCase{"NoToken", jobHead + oneRoomLength + oneRoom, 401},
        HostileJobCase{"WrongToken",
                       jobHead + "Authorization: Bearer 0123456789abcdef-forged\r\n" +
                           oneRoomLength + oneRoom,
                       401},
        HostileJobCase{"ForgedOrigin",
                       jobHead + withToken + "Origin: http://attacker.example\r\n" + oneRoomLength +
                           oneRoom,
                       403},
        HostileJobCase{"DeclaredBodyOver1KiB",
                       jobHead + withToken + "Content-Length: 100000\r\n\r\n", 413},
        HostileJobCase{"ChunkedBodyOver1KiB",
                       jobHead + withToken + "Transfer-Encoding: chunked\r\n\r\n" +
                           chunked(R"({"rooms":[)" + std::string(4096, ' ') + "1]}", 512),
                       413},
        // Read whole and answered: a client that asks has it closed, too.
        HostileJobCase{"MalformedJson",
                       jobHead + withToken + "Connection: close\r\nContent-Length: 11\r\n\r\n" +
                           R"({"rooms":[1)",
                       400},
        HostileJobCase{"RenameWithoutToken",
                       "POST /api/room-name HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n"
                       "Content-Type: application/json\r\nContent-Length: 24\r\n\r\n"
                       R"({"id":1,"name":"Hallxx"})",
                       401},
        HostileJobCase{"RenameFromAForgedOrigin",
                       "POST /api/room-name HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n" + withToken +
                           "Origin: http://attacker.example\r\n"
                           "Content-Type: application/json\r\nContent-Length: 24\r\n\r\n"
                           R"({"id":1,"name":"Hallxx"})",
                       403},
        HostileJobCase{"RenameAsAForm",
                       "POST /api/room-name HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n" + withToken +
                           "Content-Type: application/x-www-form-urlencoded\r\n"
                           "Content-Length: 14\r\n\r\nid=1&name=Hall",
                       415}),
    CaseByName());

TEST(PageConnections, PipelinedRequestsAreEachAnsweredInOrder) {
    RunningPage page;
    const std::string state = withPort(stateHead + "\r\n", page.port());
    const std::string start =
        withPort(commandHead + "Content-Length: 19\r\n\r\n" + startCommand, page.port());
    EventStream client(page.port(), state + start + state, 0);
    const std::size_t first = client.waitFor("\"state\":\"docked\"", answerWait);
    ASSERT_NE(first, std::string::npos) << client.received();
    const std::size_t second = client.waitFor("\"state\":\"cleaning\"", answerWait, first);
    ASSERT_NE(second, std::string::npos) << client.received();
    EXPECT_NE(client.waitFor("HTTP/1.1 200", answerWait, second), std::string::npos)
        << client.received();
}

TEST(PageConnections, AHeadAnswerCarriesNoBodyAndTheNextAnswerFollowsIt) {
    RunningPage page;
    const std::string state = withPort(stateHead + "\r\n", page.port());
    EventStream client(page.port(), "HEAD" + state.substr(3) + state, 0);
    const std::size_t second = client.waitFor("\r\n\r\nHTTP/1.1 200 OK\r\n", answerWait);
    ASSERT_NE(second, std::string::npos) << client.received();
    const std::size_t body = client.waitFor("\r\n\r\n{", answerWait, second + 4);
    ASSERT_NE(body, std::string::npos) << client.received();
    // Both heads give the body's length; the first answer's body is not sent.
    const std::string head = client.received().substr(0, second);
    const std::string length =
        "Content-Length: " + std::to_string(request(page.port(), "GET", "/api/state").body.size());
    EXPECT_NE(head.find(length), std::string::npos) << head;
    EXPECT_EQ(head.find('{'), std::string::npos) << head;
    EXPECT_NE(client.waitFor("\"state\":\"docked\"", answerWait, body), std::string::npos);
}

// Room for `wanted` more descriptors in this process, which holds both ends
// of every connection: the soft limit raised to the hard one where needed.
bool roomForDescriptors(rlim_t wanted) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return false;
    }
    if (limit.rlim_cur < wanted) {
        limit.rlim_cur = std::min(wanted, limit.rlim_max);
        static_cast<void>(::setrlimit(RLIMIT_NOFILE, &limit));
    }
    return limit.rlim_cur >= wanted;
}

// Silent connections from other hosts (127.0.0.2 and on, as many from each
// as one address may hold).
std::vector<std::unique_ptr<EventStream>> silentCrowd(int port, std::size_t count) {
    std::vector<std::unique_ptr<EventStream>> crowd;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t host = 2 + i / WebServer::maxPerAddress;
        crowd.push_back(
            std::make_unique<EventStream>(port, "", 0, "127.0.0." + std::to_string(host)));
    }
    return crowd;
}

TEST(PageConnections, AtTheBoundEachNewConnectionTakesThePlaceOfTheOldestWaitingOne) {
    if (!roomForDescriptors(4 * WebServer::maxConnections)) {
        GTEST_SKIP() << "the descriptor limit is too low for both ends of 512 connections";
    }
    RunningPage page;
    const auto silent = silentCrowd(page.port(), WebServer::maxConnections);
    // Each answer comes after its connection was admitted, and so after
    // every connection before it; the client closes it once answered.
    EXPECT_EQ(request(page.port(), "GET", "/api/state").status, 200);
    EXPECT_TRUE(silent[0]->waitForClose(answerWait));
    EXPECT_FALSE(silent[1]->waitForClose(200ms));
    // The bound again, and one more.
    EventStream filling(page.port(), "", 0, "127.0.0.9");
    EXPECT_EQ(request(page.port(), "GET", "/api/state").status, 200);
    EXPECT_TRUE(silent[1]->waitForClose(answerWait));
    EXPECT_FALSE(silent[2]->waitForClose(200ms));
    EXPECT_FALSE(filling.waitForClose(0ms));
}

// The request a page makes, timed: within `bound` on a fresh connection.
void expectAnsweredWithin(int port, std::chrono::milliseconds bound, const char* while_) {
    const auto before = Clock::now();
    EXPECT_EQ(request(port, "GET", "/api/state").status, 200) << while_;
    EXPECT_LT(Clock::now() - before, bound) << while_;
}

TEST(PageConnections, SilentConnectionsBeyondTheLimitGiveWayToNewOnes) {
    if (!roomForDescriptors(4 * WebServer::maxConnections)) {
        GTEST_SKIP() << "the descriptor limit is too low for both ends of 600 connections";
    }
    RunningPage page;
    std::vector<std::unique_ptr<EventStream>> silent;
    for (std::size_t i = 0; i < WebServer::maxConnections + 100; ++i) {
        silent.push_back(std::make_unique<EventStream>(page.port(), "", 0));
    }
    expectAnsweredWithin(page.port(), quickAnswer, "beside silent connections");
    ASSERT_EQ(command(page.port(), "start").status, 200);
    // The oldest were closed to make room.
    EXPECT_TRUE(silent.front()->waitForClose(answerWait));
}

TEST(PageConnections, AHeadSentAByteAtATimeIsEndedByItsDeadline) {
    RunningPage page;
    const std::string head = withPort(stateHead + "X-Slow: ", page.port());
    // Before the first connects: the deadline counts from each one's start.
    const auto opened = Clock::now();
    std::vector<std::unique_ptr<EventStream>> slow;
    for (int i = 0; i < 100; ++i) {
        slow.push_back(std::make_unique<EventStream>(page.port(), head, 0));
    }
    bool ended = false;
    while (!ended && Clock::now() - opened < WebServer::socketTimeout * 3) {
        for (const auto& client : slow) {
            client->send("x");
        }
        expectAnsweredWithin(page.port(), quickAnswer, "beside slow heads");
        ended = slow.front()->waitForClose(200ms);
    }
    EXPECT_TRUE(ended);
    EXPECT_GE(Clock::now() - opened, WebServer::socketTimeout - 1s);
}

std::size_t threadsOfThisProcess() {
    const auto tasks = std::filesystem::directory_iterator("/proc/self/task");
    return static_cast<std::size_t>(std::distance(begin(tasks), end(tasks)));
}

TEST(PageConnections, ThreadsDoNotGrowWithConnections) {
    RunningPage page;
    expectAnsweredWithin(page.port(), quickAnswer, "at first");
    const std::size_t before = threadsOfThisProcess();
    std::vector<std::unique_ptr<EventStream>> clients;
    for (int i = 0; i < 200; ++i) {
        clients.push_back(std::make_unique<EventStream>(page.port(), "", 0));
    }
    for (std::size_t i = 0; i < WebServer::maxStreams; ++i) {
        clients.push_back(std::make_unique<EventStream>(page.port()));
        ASSERT_NE(clients.back()->waitFor("retry:", answerWait), std::string::npos);
    }
    expectAnsweredWithin(page.port(), quickAnswer, "with every stream open");
    EXPECT_EQ(threadsOfThisProcess(), before);
}

TEST(PageStreams, ARefusedStreamIsClosedAtOnce) {
    RunningPage page;
    std::vector<std::unique_ptr<EventStream>> viewers;
    for (std::size_t i = 0; i < WebServer::maxStreams; ++i) {
        viewers.push_back(std::make_unique<EventStream>(page.port()));
        ASSERT_NE(viewers.back()->waitFor("retry:", answerWait), std::string::npos) << i;
    }
    EventStream refused(page.port());
    EXPECT_EQ(refused.status(answerWait), 503);
    EXPECT_TRUE(refused.waitForClose(quickAnswer));
}

TEST(PageStreams, StreamsClosedByTheirViewersFreeTheirPlaces) {
    RunningPage page;
    for (std::size_t i = 0; i < WebServer::maxStreams + 8; ++i) {
        EventStream viewer(page.port());
        ASSERT_EQ(viewer.status(answerWait), 200) << i;
        ASSERT_NE(viewer.waitFor("event: state", answerWait), std::string::npos) << i;
    }
    EXPECT_TRUE(eventually([&] { return page.hub().openStreams() == 0; }, quickAnswer));
}

TEST(PageStreams, AViewerThatStopsReadingIsEndedAndItsPlaceFreed) {
    RunningPage page;
    ASSERT_EQ(command(page.port(), "start").status, 200);
    // A buffer this small fills with the first map, and is never read.
    const auto opened = Clock::now();
    EventStream stuck(page.port(), EventStream::requestFor(page.port()), 1024);
    ASSERT_TRUE(eventually([&] { return page.hub().openStreams() == 1; }, answerWait));
    EXPECT_TRUE(
        eventually([&] { return page.hub().openStreams() == 0; }, WebServer::socketTimeout * 3));
    // Given the drain time, not ended at the first full buffer.
    EXPECT_GE(Clock::now() - opened, WebServer::socketTimeout - 1s);
    EventStream next(page.port());
    EXPECT_EQ(next.status(answerWait), 200);
}

TEST(PageStreams, AnIdleStreamGetsItsKeepAliveComment) {
    WebServer::Settings settings = RunningPage::loopback();
    settings.keepAlive = 300ms;
    RunningPage page(settings);
    EventStream viewer(page.port());
    const auto opened = Clock::now();
    std::size_t from = 0;
    for (int comment = 0; comment < 3; ++comment) {
        from = viewer.waitFor(": keep-alive\n\n", answerWait, from);
        ASSERT_NE(from, std::string::npos) << comment;
        ++from;
    }
    // One each time the stream was silent that long, not one a tick.
    EXPECT_GE(Clock::now() - opened, 800ms);
}

} // namespace

namespace {

// A part of a head, the request's own or a crowd's.
bool sendAll(EventStream& client, const std::string& text) {
    return client.send(text);
}

// Opens silent connections from 127.0.0.2 to 127.0.0.9, as fast as it can,
// until `period` has passed and at least `least` were opened; the oldest are
// let go so that descriptors stay bounded.
class Flood {
public:
    Flood(int port, std::size_t least, std::chrono::milliseconds period) {
        const auto until = Clock::now() + period;
        std::size_t opened = 0;
        while (opened < least || Clock::now() < until) {
            const std::string from = "127.0.0." + std::to_string(2 + opened % 8);
            auto client = std::make_unique<EventStream>(port, "", 0, from);
            if (crowd.size() < keep) {
                crowd.push_back(std::move(client));
            } else {
                crowd[opened % keep] = std::move(client);
            }
            ++opened;
        }
    }

private:
    static constexpr std::size_t keep = 1200;
    std::vector<std::unique_ptr<EventStream>> crowd;
};

} // namespace

struct PartedCase {
    const char* name;
    std::chrono::milliseconds apart;
};

class PageFlood : public testing::TestWithParam<PartedCase> {};

// A person on a slow link during a flood from many addresses: the head's
// second part comes while the flood goes on, and the request is answered.
TEST_P(PageFlood, AHeadInTwoPartsIsAnsweredDuringAFloodOfSilentConnections) {
    if (!roomForDescriptors(6 * WebServer::maxConnections)) {
        GTEST_SKIP() << "the descriptor limit is too low for the flood";
    }
    RunningPage page;
    const std::string head = withPort(stateHead, page.port());
    EventStream person(page.port(), head.substr(0, 20), 0);
    {
        const Flood flood(page.port(), 2 * WebServer::maxConnections, GetParam().apart);
        ASSERT_TRUE(sendAll(person, head.substr(20) + "\r\n"));
        EXPECT_EQ(person.status(answerWait), 200) << person.received();
    }
    EXPECT_NE(person.waitFor("\"state\":\"docked\"", answerWait), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Apart, PageFlood,
                         testing::Values(PartedCase{"By200ms", 200ms}, PartedCase{"By1s", 1s}),
                         CaseByName());

TEST(PageFlood, AKeptConnectionJustAnsweredIsAnsweredAgainAfterAFlood) {
    if (!roomForDescriptors(6 * WebServer::maxConnections)) {
        GTEST_SKIP() << "the descriptor limit is too low for the flood";
    }
    RunningPage page;
    const std::string state = withPort(stateHead + "\r\n", page.port());
    EventStream person(page.port(), state, 0);
    const std::size_t first = person.waitFor("\"state\":\"docked\"", answerWait);
    ASSERT_NE(first, std::string::npos);
    {
        const Flood flood(page.port(), 2 * WebServer::maxConnections, 0ms);
        ASSERT_TRUE(sendAll(person, state));
        EXPECT_NE(person.waitFor("HTTP/1.1 200 OK", answerWait, first), std::string::npos)
            << person.received();
    }
}

TEST(PageFlood, AFloodFromOneAddressTakesOnlyThePlacesOfItsOwn) {
    if (!roomForDescriptors(6 * WebServer::maxConnections)) {
        GTEST_SKIP() << "the descriptor limit is too low for the flood";
    }
    RunningPage page;
    // Connected first, and silent as long as the flood lasts.
    EventStream person(page.port(), "", 0, "127.0.0.3");
    std::vector<std::unique_ptr<EventStream>> flood;
    for (std::size_t i = 0; i < 2 * WebServer::maxConnections; ++i) {
        flood.push_back(std::make_unique<EventStream>(page.port(), "", 0, "127.0.0.2"));
    }
    // Answered after every connection before it was placed.
    EXPECT_EQ(request(page.port(), "GET", "/api/state").status, 200);
    EXPECT_TRUE(flood.front()->waitForClose(answerWait));
    ASSERT_TRUE(sendAll(person, withPort(stateHead + "\r\n", page.port())));
    EXPECT_EQ(person.status(answerWait), 200) << person.received();
}

TEST(PageBodies, ABodyThatDoesNotComeSoonAfterItsHeadIsAnswered408) {
    RunningPage page;
    const auto sent = Clock::now();
    EventStream client(page.port(),
                       withPort(commandHead + "Content-Length: 19\r\n\r\n", page.port()), 0);
    EXPECT_EQ(client.status(answerWait), 408) << client.received();
    EXPECT_GE(Clock::now() - sent, WebServer::bodyTimeout - 100ms);
    EXPECT_LT(Clock::now() - sent, WebServer::bodyTimeout + quickAnswer);
    client.send(startCommand);
    EXPECT_TRUE(client.waitForClose(answerWait));
    EXPECT_EQ(page.robot().status().activity, RobotStatus::Activity::docked);
}

struct SlowBodyCase {
    const char* name;
    bool token;
    const char* path; // where the crowd's bodies go
};

class PageSlowBodies : public testing::TestWithParam<SlowBodyCase> {};

// Every place taken by a head whose body never comes: a person's requests
// are answered all the same.
TEST_P(PageSlowBodies, LockNobodyOut) {
    if (!roomForDescriptors(4 * WebServer::maxConnections)) {
        GTEST_SKIP() << "the descriptor limit is too low for both ends of 512 connections";
    }
    const SlowBodyCase& check = GetParam();
    const std::string secret = "0123456789abcdef-token";
    WebServer::Settings settings = RunningPage::loopback();
    std::multimap<std::string, std::string> authorized;
    if (check.token) {
        settings.token = secret;
        authorized.emplace("Authorization", "Bearer " + secret);
    }
    RunningPage page(settings);
    const std::string slow = withPort(std::string("POST ") + check.path +
                                          " HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n"
                                          "Content-Type: application/json\r\n"
                                          "Content-Length: 1000\r\n\r\n",
                                      page.port());
    std::vector<std::unique_ptr<EventStream>> crowd;
    for (std::size_t i = 0; i < WebServer::maxConnections; ++i) {
        const std::size_t host = 2 + i / WebServer::maxPerAddress;
        crowd.push_back(
            std::make_unique<EventStream>(page.port(), slow, 0, "127.0.0." + std::to_string(host)));
    }
    for (int round = 0; round < 3; ++round) {
        const auto before = Clock::now();
        EXPECT_EQ(request(page.port(), "GET", "/api/state", authorized).status, 200) << round;
        auto commanded = authorized;
        commanded.emplace("Content-Type", "application/json");
        EXPECT_EQ(request(page.port(), "POST", "/api/command", commanded, startCommand).status, 200)
            << round;
        EXPECT_LT(Clock::now() - before, quickAnswer) << round;
    }
}

INSTANTIATE_TEST_SUITE_P(Crowds, PageSlowBodies,
                         testing::Values(SlowBodyCase{"Commands", false, "/api/command"},
                                         SlowBodyCase{"LoginsWithoutTheToken", true, "/login"}),
                         CaseByName());

TEST(PageBodies, AClientThatExpects100ContinueIsToldToGoOn) {
    RunningPage page;
    EventStream client(
        page.port(),
        withPort(commandHead + "Expect: 100-continue\r\nContent-Length: 19\r\n\r\n", page.port()),
        0);
    // curl waits a second for it before it sends the body anyway.
    const auto sent = Clock::now();
    ASSERT_EQ(client.waitFor("HTTP/1.1 100 Continue\r\n\r\n", answerWait), 0U) << client.received();
    EXPECT_LT(Clock::now() - sent, 900ms);
    ASSERT_TRUE(sendAll(client, startCommand));
    EXPECT_NE(client.waitFor("HTTP/1.1 200 OK", answerWait), std::string::npos)
        << client.received();
    EXPECT_NE(client.waitFor("\"state\":\"cleaning\"", answerWait), std::string::npos);
}

TEST(PageBodies, AChunkedBodyInHttp10ClosesItsConnectionOnceAnswered) {
    RunningPage page;
    EventStream client(page.port(),
                       withPort("POST /api/command HTTP/1.0\r\nHost: 127.0.0.1:{port}\r\n"
                                "Content-Type: application/json\r\nConnection: keep-alive\r\n"
                                "Transfer-Encoding: chunked\r\n\r\n",
                                page.port()) +
                           chunked(startCommand, 8),
                       0);
    EXPECT_NE(client.waitFor("\"state\":\"cleaning\"", answerWait), std::string::npos)
        << client.received();
    EXPECT_TRUE(client.waitForClose(quickAnswer));
}

namespace {

// A simulator that answers as the built-in room does, until told to fall
// silent.
class FadingSimulator {
public:
    FadingSimulator()
        : room(std::make_shared<RoomSimulator>(MapParser::defaultRoom())),
          simulator([room = room](const FakeSimulator::Datagram& datagram) {
              return std::vector<FakeSimulator::Reply>{{room->reply(datagram.payload) + "\n"}};
          }) {}

    RobotService::ExternalSimulator address() const { return {"127.0.0.1", simulator.port()}; }
    void fallSilent() { simulator.setResponder(FakeSimulator::silent()); }

private:
    std::shared_ptr<RoomSimulator> room;
    FakeSimulator simulator;
};

} // namespace

// Commands to a robot whose simulator fell silent wait for it, each in turn;
// the other robot, every state and every page are answered meanwhile.
TEST(PageRobots, CommandsToARobotThatTakesItsTimeHoldUpNoOtherAnswer) {
    FadingSimulator simulator;
    RunningPage page(simulator.address(), 2);
    simulator.fallSilent();
    const auto commandTo = [&](const std::string& robot) {
        return request(page.port(), "POST", "/robots/" + robot + "/api/command",
                       {{"Content-Type", "application/json"}}, startCommand);
    };
    std::atomic<int> waiting{3};
    std::vector<std::thread> slow;
    for (int i = 0; i < 3; ++i) {
        slow.emplace_back([&] {
            commandTo("rvc-1");
            --waiting;
        });
    }
    int asked = 0;
    while (waiting > 0 || asked < 3) {
        for (const std::string path :
             {"/robots/rvc-1/api/state", "/robots/rvc-2/api/state", "/", "/robots/rvc-1/"}) {
            const auto before = Clock::now();
            EXPECT_EQ(request(page.port(), "GET", path).status, 200) << path;
            EXPECT_LT(Clock::now() - before, 500ms) << path;
        }
        const auto before = Clock::now();
        EXPECT_EQ(commandTo("rvc-2").status, 200);
        EXPECT_LT(Clock::now() - before, 500ms);
        ++asked;
    }
    for (std::thread& thread : slow) {
        thread.join();
    }
}
