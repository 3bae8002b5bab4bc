#include "FakeSimulator.h"

#include "Ipv4Address.h"
#include "RetryingPoll.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <iterator>
#include <system_error>
#include <utility>

#include <poll.h>
#include <sys/socket.h>

namespace {

constexpr std::size_t largestDatagram = 65536;

} // namespace

FakeSimulator::Responder FakeSimulator::silent() {
    return [](const Datagram&) {
        return std::vector<Reply>{};
    };
}

FakeSimulator::Responder FakeSimulator::replyWith(std::string bytes,
                                                  std::chrono::milliseconds delay) {
    return [bytes = std::move(bytes), delay](const Datagram&) {
        return std::vector<Reply>{{bytes, delay}};
    };
}

FakeSimulator::Responder FakeSimulator::echo() {
    return [](const Datagram& datagram) {
        return std::vector<Reply>{{datagram.payload, {}}};
    };
}

std::uint16_t FakeSimulator::closedPort() {
    const FakeSimulator probe(silent());
    return probe.port();
}

FakeSimulator::FakeSimulator(Responder responder, std::uint16_t port, const std::string& host)
    : buffer(largestDatagram), responder(std::move(responder)) {
    boundPort = socket.bind(ipv4Address(host, port));
    thread = std::thread([this] { serve(); });
}

FakeSimulator::~FakeSimulator() {
    {
        const std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    wakeUp();
    thread.join();
}

void FakeSimulator::setResponder(Responder next) {
    const std::lock_guard<std::mutex> lock(answering);
    responder = std::move(next);
}

void FakeSimulator::sendLater(const sockaddr_in& to, std::string bytes,
                              std::chrono::milliseconds delay) {
    {
        const std::lock_guard<std::mutex> lock(mutex);
        scheduled.push_back({Clock::now() + delay, to, std::move(bytes)});
    }
    wakeUp();
}

std::vector<FakeSimulator::Datagram> FakeSimulator::datagrams() const {
    const std::lock_guard<std::mutex> lock(mutex);
    return received;
}

std::vector<std::string> FakeSimulator::payloads() const {
    std::vector<std::string> result;
    for (const auto& datagram : datagrams()) {
        result.push_back(datagram.payload);
    }
    return result;
}

std::size_t FakeSimulator::datagramCount() const {
    const std::lock_guard<std::mutex> lock(mutex);
    return received.size();
}

std::vector<FakeSimulator::Clock::time_point> FakeSimulator::replyTimes() const {
    const std::lock_guard<std::mutex> lock(mutex);
    return sent;
}

bool FakeSimulator::waitForDatagrams(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(mutex);
    const auto entry = awaitedDatagrams.insert(count);
    const bool arrived =
        datagramsArrived.wait_for(lock, timeout, [&] { return received.size() >= count; });
    awaitedDatagrams.erase(entry);
    return arrived;
}

bool FakeSimulator::waitForReplies(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(mutex);
    return repliesSent.wait_for(lock, timeout, [&] { return sent.size() >= count; });
}

void FakeSimulator::wakeUp() const {
    wake.notify();
}

void FakeSimulator::serve() noexcept {
    while (waitForWork()) {
        try {
            receiveOne();
            sendDue();
        } catch (...) {
            // A responder that throws, or no memory for a record: what was
            // being answered goes unanswered, which the test waiting for it
            // sees; the thread serves on until the destructor stops it.
        }
    }
}

// Sleeps until a datagram comes, a reply falls due, or the simulator stops.
bool FakeSimulator::waitForWork() {
    std::array<pollfd, 2> entries{{{socket.get(), POLLIN, 0}, {wake.descriptor(), POLLIN, 0}}};
    const int timeoutMs = millisecondsToNextReply();
    if (timeoutMs == -2) {
        return false;
    }
    // A failed poll only means another round.
    if (retryingPoll(entries.data(), entries.size(), std::chrono::milliseconds(timeoutMs)) > 0 &&
        (entries[1].revents & POLLIN) != 0) {
        wake.clear();
    }
    return true;
}

// -1 when no reply waits, -2 when the simulator stops.
int FakeSimulator::millisecondsToNextReply() const {
    const std::lock_guard<std::mutex> lock(mutex);
    if (stopping) {
        return -2;
    }
    if (scheduled.empty()) {
        return -1;
    }
    const auto next =
        std::min_element(scheduled.begin(), scheduled.end(),
                         [](const Outgoing& a, const Outgoing& b) { return a.due < b.due; });
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(next->due - Clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
}

void FakeSimulator::receiveOne() {
    Datagram datagram{};
    const ssize_t size =
        socket.receiveFrom(buffer.data(), buffer.size(), datagram.sender, MSG_DONTWAIT);
    if (size < 0) {
        return;
    }
    datagram.arrival = Clock::now();
    datagram.payload.assign(buffer.data(), static_cast<std::size_t>(size));
    bool awaited = false;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        received.push_back(datagram);
        awaited = !awaitedDatagrams.empty() && received.size() >= *awaitedDatagrams.begin();
    }
    if (awaited) {
        datagramsArrived.notify_all();
    }
    // The responder runs without the recording mutex, so it may schedule
    // datagrams on this or another simulator.
    const std::lock_guard<std::mutex> lock(answering);
    for (auto& reply : responder(datagram)) {
        std::unique_lock<std::mutex> recording(mutex);
        if (reply.delay.count() == 0 && scheduled.empty()) {
            // Nothing waits before it: out at once, without the schedule.
            recording.unlock();
            send(datagram.sender, reply.bytes);
        } else {
            scheduled.push_back(
                {datagram.arrival + reply.delay, datagram.sender, std::move(reply.bytes)});
        }
    }
}

void FakeSimulator::send(const sockaddr_in& to, const std::string& bytes) {
    // A reply that cannot be sent is lost, as any datagram may be.
    static_cast<void>(socket.sendTo(bytes, to));
    {
        const std::lock_guard<std::mutex> lock(mutex);
        sent.push_back(Clock::now());
    }
    repliesSent.notify_all();
}

void FakeSimulator::sendDue() {
    std::vector<Outgoing> due;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (scheduled.empty()) {
            return;
        }
        const auto now = Clock::now();
        const auto firstLater =
            std::stable_partition(scheduled.begin(), scheduled.end(),
                                  [now](const Outgoing& item) { return item.due <= now; });
        std::move(scheduled.begin(), firstLater, std::back_inserter(due));
        scheduled.erase(scheduled.begin(), firstLater);
    }
    std::stable_sort(due.begin(), due.end(),
                     [](const Outgoing& a, const Outgoing& b) { return a.due < b.due; });
    for (const auto& item : due) {
        send(item.to, item.bytes);
    }
}
