#include "SimulatorClient.h"

#include "FakeSimulator.h"
#include "SignalInterrupter.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

constexpr auto patience = 5000ms;

double secondsSince(Clock::time_point start) {
    return Seconds(Clock::now() - start).count();
}

double secondsBetween(Clock::time_point earlier, Clock::time_point later) {
    return Seconds(later - earlier).count();
}

void reportTiming(const std::string& what, double seconds) {
    std::cout << "[   TIME   ] " << what << ": " << seconds << " s\n";
}

// A client on a fresh fake simulator; the client goes first on destruction so
// that its drain still reaches the simulator.
class SimulatorClientTest : public ::testing::Test {
protected:
    FakeSimulator simulator{FakeSimulator::silent()};
    std::unique_ptr<SimulatorClient> client =
        std::make_unique<SimulatorClient>("127.0.0.1", simulator.port());
};

// A reply as sendSync gives it: its trailing line ends dropped and nothing
// else, cut after 255 bytes, a zero byte kept with all that follows it.
struct ReplyCase {
    const char* name;
    std::string reply;
    std::string expected;
};

std::ostream& operator<<(std::ostream& out, const ReplyCase& c) {
    return out << c.name;
}

std::string alphabetRepeated(std::size_t length) {
    std::string text(length, ' ');
    for (std::size_t i = 0; i < text.size(); ++i) {
        text[i] = static_cast<char>('a' + i % 26);
    }
    return text;
}

class SimulatorReplyTest : public SimulatorClientTest,
                           public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(SimulatorReplyTest, SendSyncReturnsIt) {
    const ReplyCase& c = GetParam();
    simulator.setResponder(FakeSimulator::replyWith(c.reply));
    EXPECT_EQ(client->sendSync("ask"), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SimulatorReplyTest,
    ::testing::Values(ReplyCase{"CrLfDropped", "OK\r\n", "OK"},
                      ReplyCase{"EveryTrailingLineEndDropped", "OK\n\r\n\r", "OK"},
                      ReplyCase{"NothingButALineEnd", "\r\n", ""},
                      ReplyCase{"SpacesKept", " A B \n", " A B "},
                      ReplyCase{"InnerLineFeedKept", "A\nB\n", "A\nB"},
                      ReplyCase{"LeadingLineEndKept", "\r\nA", "\r\nA"},
                      ReplyCase{"CutAfter255Bytes", alphabetRepeated(300), alphabetRepeated(255)},
                      ReplyCase{"LineEndAtTheCutDropped",
                                std::string(253, 'x') + "\r\n" + std::string(45, 'y'),
                                std::string(253, 'x')},
                      ReplyCase{"ZeroByteStaysWithEverythingAfterIt", std::string("A\0B C\r\n", 7),
                                std::string("A\0B C", 5)}),
    [](const auto& info) { return std::string(info.param.name); });

// A message goes out as one datagram with one line feed added.
struct WireCase {
    const char* name;
    std::string message;
    std::string onTheWire;
};

std::ostream& operator<<(std::ostream& out, const WireCase& c) {
    return out << c.name;
}

class MessageOnTheWireTest : public SimulatorClientTest,
                             public ::testing::WithParamInterface<WireCase> {};

TEST_P(MessageOnTheWireTest, GetsOneLineFeedAdded) {
    const WireCase& c = GetParam();
    simulator.setResponder(FakeSimulator::replyWith("ok"));
    EXPECT_EQ(client->sendSync(c.message), "ok");
    EXPECT_EQ(simulator.payloads(), std::vector<std::string>{c.onTheWire});
}

INSTANTIATE_TEST_SUITE_P(
    Table, MessageOnTheWireTest,
    ::testing::Values(WireCase{"Empty", "", "\n"}, WireCase{"OneLetter", "X", "X\n"},
                      WireCase{"EndingInALineFeed", "X\n", "X\n\n"},
                      WireCase{"WithAZeroByte", std::string("a\0b", 3), std::string("a\0b\n", 4)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SimulatorClientTest, QueuedMessagesGoOutInOrderEachAfterThePreviousReply) {
    // A slow reply shows whether the next message waited for it.
    simulator.setResponder(FakeSimulator::replyWith("ack", 150ms));
    const std::vector<std::string> messages{"one", "two", "three", "four", "five"};
    const auto start = Clock::now();
    for (const auto& message : messages) {
        client->sendAsync(message);
    }
    ASSERT_TRUE(simulator.waitForDatagrams(messages.size(), patience));
    EXPECT_LT(secondsSince(start), 2.0) << "an answered message must not wait for a time-out";

    const auto datagrams = simulator.datagrams();
    const auto replies = simulator.replyTimes();
    ASSERT_EQ(datagrams.size(), messages.size());
    ASSERT_GE(replies.size(), messages.size() - 1) << "messages went out before their replies";
    for (std::size_t i = 0; i < messages.size(); ++i) {
        EXPECT_EQ(datagrams[i].payload, messages[i] + "\n");
        if (i > 0) {
            EXPECT_GE(datagrams[i].arrival, replies[i - 1])
                << "message " << i << " overtook a reply";
        }
    }
}

TEST_F(SimulatorClientTest, UnansweredQueuedMessagesGoOutAboutOneSecondApart) {
    const auto start = Clock::now();
    for (const char* message : {"a", "b", "c"}) {
        client->sendAsync(message);
    }
    EXPECT_LT(secondsSince(start), 0.1) << "sendAsync must not wait for the network";

    ASSERT_TRUE(simulator.waitForDatagrams(3, patience));
    const auto datagrams = simulator.datagrams();
    EXPECT_EQ(simulator.payloads(), (std::vector<std::string>{"a\n", "b\n", "c\n"}));
    for (std::size_t i = 1; i < datagrams.size(); ++i) {
        const double gap = secondsBetween(datagrams[i - 1].arrival, datagrams[i].arrival);
        reportTiming("gap between queued messages", gap);
        EXPECT_GE(gap, 0.8);
        EXPECT_LE(gap, 1.7);
    }
}

// The destructor sends every queued message first, each waiting its full
// second for a reply that never comes; with none queued it returns at once.
struct DrainCase {
    const char* name;
    std::vector<std::string> queued;
    double atLeast;
    double atMost;
};

std::ostream& operator<<(std::ostream& out, const DrainCase& c) {
    return out << c.name;
}

class DestructorTest : public SimulatorClientTest,
                       public ::testing::WithParamInterface<DrainCase> {};

TEST_P(DestructorTest, SendsEveryQueuedMessageFirst) {
    const DrainCase& c = GetParam();
    for (const std::string& message : c.queued) {
        client->sendAsync(message);
    }
    const auto start = Clock::now();
    client.reset();
    const double took = secondsSince(start);
    reportTiming(std::string("destructor, ") + c.name, took);
    EXPECT_GE(took, c.atLeast);
    EXPECT_LE(took, c.atMost);
    std::vector<std::string> expected;
    for (const std::string& message : c.queued) {
        expected.push_back(message + "\n");
    }
    EXPECT_EQ(simulator.payloads(), expected);
}

INSTANTIATE_TEST_SUITE_P(Table, DestructorTest,
                         ::testing::Values(DrainCase{"EmptyQueueReturnsAtOnce", {}, 0.0, 0.3},
                                           DrainCase{"ThreeUnansweredMessagesTakeTheirTimeOuts",
                                                     {"a", "b", "c"},
                                                     2.5,
                                                     4.5}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SimulatorClient, NothingListeningGivesTheEmptyStringAfterAboutTwoSeconds) {
    SimulatorClient client("127.0.0.1", FakeSimulator::closedPort());
    const auto start = Clock::now();
    EXPECT_EQ(client.sendSync("anyone?"), "");
    const double took = secondsSince(start);
    reportTiming("sendSync with nothing listening", took);
    EXPECT_GE(took, 1.8);
    EXPECT_LE(took, 3.0);
}

TEST(SimulatorClient, HostThatIsNoIpv4AddressIsNotRejected) {
    const FakeSimulator simulator(FakeSimulator::echo());
    SimulatorClient client("localhost", simulator.port());
    EXPECT_EQ(client.sendSync("ping"), "");
}

TEST_F(SimulatorClientTest, DatagramsFromOtherSendersAreNeverTheReply) {
    // One stranger shares the simulator's address, the other its port.
    FakeSimulator otherPort(FakeSimulator::silent());
    FakeSimulator otherAddress(FakeSimulator::silent(), simulator.port(), "127.0.0.2");
    const std::vector<FakeSimulator*> strangers{&otherPort, &otherAddress};

    // Strangers keep sending all through the wait: none of it may be taken,
    // nor may it stretch the wait.
    simulator.setResponder([&](const FakeSimulator::Datagram& request) {
        for (int k = 0; k < 25; ++k) {
            for (auto* stranger : strangers) {
                stranger->sendLater(request.sender, "FOREIGN", k * 100ms);
            }
        }
        return std::vector<FakeSimulator::Reply>{};
    });
    auto start = Clock::now();
    EXPECT_EQ(client->sendSync("flood"), "");
    const double took = secondsSince(start);
    reportTiming("sendSync under a flood of foreign datagrams", took);
    EXPECT_GE(took, 1.8);
    EXPECT_LE(took, 2.7);

    // The real reply after the strangers' datagrams is the one taken.
    simulator.setResponder([&](const FakeSimulator::Datagram& request) {
        for (auto* stranger : strangers) {
            stranger->sendLater(request.sender, "FOREIGN");
        }
        return std::vector<FakeSimulator::Reply>{{"REAL", 300ms}};
    });
    start = Clock::now();
    EXPECT_EQ(client->sendSync("ask"), "REAL");
    EXPECT_LT(secondsSince(start), 1.5);

    // The responder refers to the strangers, which go before the simulator.
    simulator.setResponder(FakeSimulator::silent());
}

// Signals that interrupt the wait for a reply neither end it early nor
// stretch it: a slow reply is still taken, silence still ends after 2 s.
struct SignalledWaitCase {
    const char* name;
    FakeSimulator::Responder responder;
    std::string expected;
    double atLeast;
};

std::ostream& operator<<(std::ostream& out, const SignalledWaitCase& c) {
    return out << c.name;
}

class SignalledWaitTest : public SimulatorClientTest,
                          public ::testing::WithParamInterface<SignalledWaitCase> {};

TEST_P(SignalledWaitTest, IsNotCutShort) {
    const SignalledWaitCase& c = GetParam();
    simulator.setResponder(c.responder);
    std::string reply = "unset";
    double took = 0;
    int signals = 0;
    {
        const SignalInterrupter interrupter;
        const auto start = Clock::now();
        reply = client->sendSync("ask");
        took = secondsSince(start);
        signals = SignalInterrupter::signalsCaught();
    }
    EXPECT_EQ(reply, c.expected);
    EXPECT_GE(took, c.atLeast);
    EXPECT_LE(took, 3.0);
    EXPECT_GE(signals, 5) << "the wait was never interrupted";
}

INSTANTIATE_TEST_SUITE_P(
    Table, SignalledWaitTest,
    ::testing::Values(SignalledWaitCase{"SlowReply", FakeSimulator::replyWith("slow", 1500ms),
                                        "slow", 1.4},
                      SignalledWaitCase{"NoReply", FakeSimulator::silent(), "", 1.8}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SimulatorClient, PortBeyond16BitsUsesItsLow16Bits) {
    std::unique_ptr<FakeSimulator> simulator;
    try {
        simulator = std::make_unique<FakeSimulator>(FakeSimulator::replyWith("here"), 4464);
    } catch (const std::system_error& error) {
        GTEST_SKIP() << "port 4464 is taken: " << error.what();
    }
    SimulatorClient client("127.0.0.1", 70000);
    EXPECT_EQ(client.sendSync("ping"), "here");
    EXPECT_EQ(simulator->payloads(), std::vector<std::string>{"ping\n"});
}

TEST_F(SimulatorClientTest, LateReplyIsNotTakenAsTheNextReply) {
    simulator.setResponder([](const FakeSimulator::Datagram& request) {
        if (request.payload == "first\n") {
            return std::vector<FakeSimulator::Reply>{{"late", 2300ms}};
        }
        return std::vector<FakeSimulator::Reply>{{request.payload, {}}};
    });
    EXPECT_EQ(client->sendSync("first"), "");
    // The late reply must be waiting on the socket when the next exchange
    // begins. Loopback delivers it within microseconds of the send; the pause
    // only leaves room for a loaded machine.
    ASSERT_TRUE(simulator.waitForReplies(1, patience));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(client->sendSync("second"), "second");
}

std::uint16_t portOf(const FakeSimulator::Datagram& datagram) {
    return ntohs(datagram.sender.sin_port);
}

// A simulator that answers each request only once the next one has come, and
// sends that answer to where the earlier request came from. With `ownAnswer`
// the request that brought a late answer is also answered, 50 ms after it.
// Runs on the simulator's thread only.
class AnswersOnTheNextRequest {
public:
    AnswersOnTheNextRequest(FakeSimulator& simulator, bool ownAnswer)
        : simulator(simulator), ownAnswer(ownAnswer) {}

    std::vector<FakeSimulator::Reply> operator()(const FakeSimulator::Datagram& request) {
        std::vector<FakeSimulator::Reply> replies;
        if (unanswered) {
            simulator.sendLater(unanswered->sender, "late " + unanswered->payload);
            unanswered.reset();
            if (ownAnswer) {
                replies.push_back({"own " + request.payload, 50ms});
                return replies;
            }
        }
        unanswered = request;
        return replies;
    }

private:
    FakeSimulator& simulator;
    bool ownAnswer;
    std::optional<FakeSimulator::Datagram> unanswered;
};

struct LateReplyCase {
    const char* name;
    bool ownAnswer;
    std::vector<std::string> replies; // what sendSync returns, request by request
};

std::ostream& operator<<(std::ostream& out, const LateReplyCase& c) {
    return out << c.name;
}

class LateReplyTest : public ::testing::TestWithParam<LateReplyCase> {
protected:
    FakeSimulator simulator{FakeSimulator::silent()};
    SimulatorClient client{"127.0.0.1", simulator.port()};
};

TEST_P(LateReplyTest, SynchronousRequestNeverGetsTheReplyOfAnEarlierOne) {
    const LateReplyCase& c = GetParam();
    simulator.setResponder(AnswersOnTheNextRequest(simulator, c.ownAnswer));
    std::vector<std::string> replies;
    for (std::size_t i = 0; i < c.replies.size(); ++i) {
        replies.push_back(client.sendSync("r" + std::to_string(i + 1)));
    }
    EXPECT_EQ(replies, c.replies);

    // Each request that went unanswered left its socket behind: the next one
    // came from another port, and the late answer went to the port given up.
    const auto datagrams = simulator.datagrams();
    ASSERT_EQ(datagrams.size(), c.replies.size());
    for (std::size_t i = 1; i < datagrams.size(); ++i) {
        if (c.replies[i - 1].empty()) {
            EXPECT_NE(portOf(datagrams[i]), portOf(datagrams[i - 1])) << "request " << i + 1;
        } else {
            EXPECT_EQ(portOf(datagrams[i]), portOf(datagrams[i - 1])) << "request " << i + 1;
        }
    }
    EXPECT_TRUE(simulator.waitForReplies(c.replies.size() - 1, patience))
        << "the simulator did not answer late";
}

const LateReplyCase lateReplyCases[] = {
    {"NoRequestAnsweredInTime", false, {"", "", ""}},
    {"LateReplyJustBeforeTheOwnOne", true, {"", "own r2", "", "own r4"}},
};

INSTANTIATE_TEST_SUITE_P(Table, LateReplyTest, ::testing::ValuesIn(lateReplyCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SimulatorClientTest, QueuedMessageNeverTakesTheReplyOfAnEarlierOne) {
    // A late reply taken as the answer would send the next message at once;
    // each must wait for its own time-out instead.
    simulator.setResponder(AnswersOnTheNextRequest(simulator, false));
    const std::vector<std::string> messages{"q1", "q2", "q3", "q4"};
    for (const auto& message : messages) {
        client->sendAsync(message);
    }
    ASSERT_TRUE(simulator.waitForDatagrams(messages.size(), patience));
    ASSERT_TRUE(simulator.waitForReplies(messages.size() - 1, patience));
    const auto datagrams = simulator.datagrams();
    for (std::size_t i = 1; i < datagrams.size(); ++i) {
        const double gap = secondsBetween(datagrams[i - 1].arrival, datagrams[i].arrival);
        reportTiming("gap after a message answered only late", gap);
        EXPECT_GE(gap, 0.8) << "message " << i + 1 << " went out on a late reply";
        EXPECT_NE(portOf(datagrams[i]), portOf(datagrams[i - 1])) << "message " << i + 1;
    }
}

std::size_t openDescriptors() {
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        static_cast<void>(entry);
        ++count;
    }
    return count;
}

TEST_F(SimulatorClientTest, DescriptorsDoNotGrowOverManyTimeOuts) {
    const std::size_t before = openDescriptors();
    constexpr int queued = 6;
    constexpr int synchronous = 3;
    for (int i = 0; i < queued; ++i) {
        client->sendAsync("async " + std::to_string(i));
    }
    for (int i = 0; i < synchronous; ++i) {
        EXPECT_EQ(client->sendSync("sync " + std::to_string(i)), "");
    }
    ASSERT_TRUE(simulator.waitForDatagrams(queued + synchronous, patience));
    // A socket is replaced after its time-out. The last queued exchange may
    // still be waiting: one more queued message reaches the simulator only
    // once the worker has replaced that exchange's socket.
    client->sendAsync("async last");
    ASSERT_TRUE(simulator.waitForDatagrams(queued + synchronous + 1, patience));
    const std::size_t after = openDescriptors();
    EXPECT_EQ(after, before) << before << " descriptors before, " << after << " after";

    // Every time-out gave up its socket: no two requests of one path came
    // from the same port.
    std::vector<std::uint16_t> asyncPorts;
    std::vector<std::uint16_t> syncPorts;
    for (const auto& datagram : simulator.datagrams()) {
        (datagram.payload.rfind("sync", 0) == 0 ? syncPorts : asyncPorts)
            .push_back(portOf(datagram));
    }
    for (const auto* ports : {&asyncPorts, &syncPorts}) {
        for (std::size_t i = 1; i < ports->size(); ++i) {
            EXPECT_NE((*ports)[i], (*ports)[i - 1]);
        }
    }
}

TEST_F(SimulatorClientTest, SynchronousExchangeDoesNotWaitForAQueuedOne) {
    simulator.setResponder([](const FakeSimulator::Datagram& request) {
        if (request.payload.rfind("sync", 0) == 0) {
            return std::vector<FakeSimulator::Reply>{{request.payload, {}}};
        }
        return std::vector<FakeSimulator::Reply>{};
    });
    client->sendAsync("async");
    ASSERT_TRUE(simulator.waitForDatagrams(1, patience));
    const auto start = Clock::now();
    EXPECT_EQ(client->sendSync("sync"), "sync");
    EXPECT_LT(secondsSince(start), 0.5);
}

TEST_F(SimulatorClientTest, ManyThreadsShareOneClient) {
    simulator.setResponder(FakeSimulator::echo());
    constexpr int threads = 8;
    constexpr int rounds = 10;
    std::vector<std::thread> hosts;
    for (int t = 0; t < threads; ++t) {
        hosts.emplace_back([this, t] {
            for (int r = 0; r < rounds; ++r) {
                const std::string tag = std::to_string(t) + "/" + std::to_string(r);
                client->sendAsync("async " + tag);
                EXPECT_EQ(client->sendSync("sync " + tag), "sync " + tag);
            }
        });
    }
    for (auto& host : hosts) {
        host.join();
    }
    client.reset();

    // Every message arrived once; each thread's queued ones in its own order.
    std::vector<int> nextRound(threads, 0);
    int syncCount = 0;
    for (const auto& payload : simulator.payloads()) {
        int t = 0;
        int r = 0;
        char kind[6] = {};
        ASSERT_EQ(std::sscanf(payload.c_str(), "%5s %d/%d", kind, &t, &r), 3) << payload;
        if (std::string(kind) == "sync") {
            ++syncCount;
        } else {
            ASSERT_EQ(std::string(kind), "async");
            EXPECT_EQ(r, nextRound[static_cast<std::size_t>(t)]++) << payload;
        }
    }
    EXPECT_EQ(syncCount, threads * rounds);
    for (const int received : nextRound) {
        EXPECT_EQ(received, rounds);
    }
}

// Lowers the process's descriptor limit for as long as it lives.
class DescriptorLimit {
public:
    explicit DescriptorLimit(int limit) {
        if (::getrlimit(RLIMIT_NOFILE, &saved) != 0) {
            throw std::system_error(errno, std::generic_category(), "getrlimit");
        }
        rlimit tight = saved;
        tight.rlim_cur = static_cast<rlim_t>(limit);
        if (::setrlimit(RLIMIT_NOFILE, &tight) != 0) {
            throw std::system_error(errno, std::generic_category(), "setrlimit");
        }
    }
    ~DescriptorLimit() { static_cast<void>(::setrlimit(RLIMIT_NOFILE, &saved)); }
    DescriptorLimit(const DescriptorLimit&) = delete;
    DescriptorLimit& operator=(const DescriptorLimit&) = delete;
    DescriptorLimit(DescriptorLimit&&) = delete;
    DescriptorLimit& operator=(DescriptorLimit&&) = delete;

private:
    rlimit saved{};
};

int lowestFreeDescriptor() {
    const int fd = ::dup(0);
    if (fd >= 0) {
        ::close(fd);
    }
    return fd;
}

// Each case leaves room for that many more descriptors, so the first or the
// second socket is refused.
class SocketRefusedTest : public ::testing::TestWithParam<int> {};

TEST_P(SocketRefusedTest, ConstructorThrowsAndClosesWhatItOpened) {
    const int lowestFree = lowestFreeDescriptor();
    ASSERT_GE(lowestFree, 0);

    std::string message = "no exception";
    {
        std::optional<DescriptorLimit> limit(std::in_place, lowestFree + GetParam());
        try {
            const SimulatorClient client("127.0.0.1", 9);
        } catch (const std::runtime_error& error) {
            // The sanitizers' own checks need descriptors too.
            limit.reset();
            message = error.what();
        }
    }

    EXPECT_EQ(message, "socket() failed");
    EXPECT_EQ(lowestFreeDescriptor(), lowestFree)
        << "a socket opened by the constructor was left open";
}

INSTANTIATE_TEST_SUITE_P(FirstOrSecondSocket, SocketRefusedTest, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == 0 ? "FirstSocket" : "SecondSocket";
                         });

TEST_F(SimulatorClientTest, RefusedFreshSocketLeavesTheOldOneInUse) {
    simulator.setResponder([](const FakeSimulator::Datagram& request) {
        if (request.payload == "unanswered\n") {
            return std::vector<FakeSimulator::Reply>{};
        }
        return std::vector<FakeSimulator::Reply>{{request.payload, {}}};
    });
    const int lowestFree = lowestFreeDescriptor();
    ASSERT_GE(lowestFree, 0);
    std::string reply = "unset";
    {
        // No descriptor can be opened meanwhile.
        const DescriptorLimit limit(lowestFree);
        EXPECT_EQ(client->sendSync("unanswered"), "");
        reply = client->sendSync("answered");
    }
    EXPECT_EQ(reply, "answered");
    const auto datagrams = simulator.datagrams();
    ASSERT_EQ(datagrams.size(), 2U);
    EXPECT_EQ(portOf(datagrams[1]), portOf(datagrams[0])) << "the socket was not kept";
    EXPECT_EQ(lowestFreeDescriptor(), lowestFree);
}

// A stale datagram waits on the client's socket when the next request goes
// out: the second of a duplicated reply, or a reply that came after its
// exchange gave up while no fresh socket could be had (descriptor limit).
// Either path must give the next request its own reply.
enum class Path { synchronous, queued };
enum class Stale { duplicate, lateOnTheKeptSocket };

struct StaleReplyCase {
    const char* name;
    Path path;
    Stale stale;
};

std::ostream& operator<<(std::ostream& out, const StaleReplyCase& c) {
    return out << c.name;
}

class StaleReplyTest : public SimulatorClientTest,
                       public ::testing::WithParamInterface<StaleReplyCase> {};

TEST_P(StaleReplyTest, TheNextRequestGetsItsOwnReply) {
    const StaleReplyCase& c = GetParam();
    const bool duplicate = c.stale == Stale::duplicate;
    const auto replyWait = c.path == Path::synchronous ? 2000ms : 1000ms;
    simulator.setResponder([&](const FakeSimulator::Datagram& request) {
        if (request.payload == "first\n") {
            return duplicate ? std::vector<FakeSimulator::Reply>{{"stale", {}}, {"stale", {}}}
                             : std::vector<FakeSimulator::Reply>{{"stale", replyWait + 300ms}};
        }
        return std::vector<FakeSimulator::Reply>{
            {"own " + request.payload.substr(0, request.payload.size() - 1), 400ms}};
    });
    const int lowestFree = lowestFreeDescriptor();
    ASSERT_GE(lowestFree, 0);
    const std::size_t staleReplies = duplicate ? 2 : 1;
    std::string second = "unset";
    {
        std::optional<DescriptorLimit> limit;
        if (!duplicate) {
            limit.emplace(lowestFree);
        }
        if (c.path == Path::synchronous) {
            EXPECT_EQ(client->sendSync("first"), duplicate ? "stale" : "");
        } else {
            client->sendAsync("first");
        }
        // Loopback delivers a datagram within its send; the pause only leaves
        // room for a loaded machine, and the queued exchange of the late case
        // is over by then (its wait ended 300 ms before the late reply).
        ASSERT_TRUE(simulator.waitForReplies(staleReplies, patience));
        std::this_thread::sleep_for(50ms);
        if (c.path == Path::synchronous) {
            second = client->sendSync("second");
        } else {
            client->sendAsync("second");
            client->sendAsync("third");
            ASSERT_TRUE(simulator.waitForDatagrams(3, patience));
        }
    }
    const auto datagrams = simulator.datagrams();
    ASSERT_GE(datagrams.size(), 2U);
    EXPECT_EQ(portOf(datagrams[1]), portOf(datagrams[0])) << "the socket was not kept";
    if (c.path == Path::synchronous) {
        EXPECT_EQ(second, "own second");
    } else {
        // A stale datagram taken for the answer would have sent the third
        // message at once, before the second's own reply left.
        ASSERT_TRUE(simulator.waitForReplies(staleReplies + 1, patience));
        ASSERT_EQ(datagrams.size(), 3U);
        EXPECT_GE(datagrams[2].arrival, simulator.replyTimes()[staleReplies])
            << "the third message went out on a stale reply";
    }
    EXPECT_EQ(lowestFreeDescriptor(), lowestFree);
}

INSTANTIATE_TEST_SUITE_P(
    Table, StaleReplyTest,
    ::testing::Values(StaleReplyCase{"SynchronousAfterADuplicate", Path::synchronous,
                                     Stale::duplicate},
                      StaleReplyCase{"QueuedAfterADuplicate", Path::queued, Stale::duplicate},
                      StaleReplyCase{"SynchronousAfterALateReplyOnTheKeptSocket", Path::synchronous,
                                     Stale::lateOnTheKeptSocket},
                      StaleReplyCase{"QueuedAfterALateReplyOnTheKeptSocket", Path::queued,
                                     Stale::lateOnTheKeptSocket}),
    [](const auto& info) { return std::string(info.param.name); });

// An exchange whose wait was cut short, by a datagram from another sender or
// by signals, and then answered: the socket keeps its full 2 s for the next
// exchange, which is answered after 1.5 s.
class CutWaitTest : public SimulatorClientTest, public ::testing::WithParamInterface<bool> {};

TEST_P(CutWaitTest, DoesNotShortenTheNextWait) {
    const bool bySignals = GetParam();
    FakeSimulator stranger(FakeSimulator::silent());
    simulator.setResponder([&](const FakeSimulator::Datagram& request) {
        if (request.payload == "first\n") {
            if (!bySignals) {
                stranger.sendLater(request.sender, "FOREIGN", 1000ms);
            }
            return std::vector<FakeSimulator::Reply>{{"first answer", 1200ms}};
        }
        return std::vector<FakeSimulator::Reply>{{"second answer", 1500ms}};
    });
    std::string first = "unset";
    if (bySignals) {
        const SignalInterrupter interrupter;
        first = client->sendSync("first");
    } else {
        first = client->sendSync("first");
    }
    const auto start = Clock::now();
    const std::string second = client->sendSync("second");
    reportTiming("the exchange after a cut wait", secondsSince(start));

    EXPECT_EQ(first, "first answer");
    EXPECT_EQ(second, "second answer") << "the wait after a cut one was short";
    // The responder refers to the stranger, which goes before the simulator.
    simulator.setResponder(FakeSimulator::silent());
}

INSTANTIATE_TEST_SUITE_P(Table, CutWaitTest, ::testing::Values(false, true), [](const auto& info) {
    return std::string(info.param ? "BySignals" : "ByAForeignDatagram");
});

TEST_F(SimulatorClientTest, MessageQueuedOnAnIdleClientGoesOutAtOnce) {
    simulator.setResponder(FakeSimulator::echo());
    for (std::size_t round = 1; round <= 3; ++round) {
        // The worker has had its reply and gone back to sleep on the empty
        // queue; were the pause too short, the case would only be weaker.
        ASSERT_TRUE(simulator.waitForReplies(round - 1, patience));
        std::this_thread::sleep_for(100ms);
        const auto queued = Clock::now();
        client->sendAsync("wake " + std::to_string(round));
        ASSERT_TRUE(simulator.waitForDatagrams(round, patience));
        const double took = secondsBetween(queued, simulator.datagrams().back().arrival);
        reportTiming("queued on an idle client until it arrived", took);
        EXPECT_LT(took, 0.2);
    }
}

} // namespace
