#include "UdpServerHub.h"

#include "EventDescriptor.h"
#include "Ipv4Address.h"

#include <array>
#include <cerrno>
#include <stdexcept>
#include <system_error>
#include <utility>

#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Larger than any command, so that a longer datagram still reaches the
// handler as too long rather than cut to a valid command.
constexpr std::size_t receiveBufferSize = 2048;
// Ready sockets taken per wait; more are taken by the next wait.
constexpr int eventsPerWait = 64;
constexpr std::uint64_t wakeupKey = 0;

sockaddr_in socketAddress(const std::string& address, int port) {
    if (port < 0 || port > 65535) {
        throw std::invalid_argument("UdpServerHub: port out of range");
    }
    return ipv4Address(address, static_cast<std::uint16_t>(port));
}

int openEpoll() {
    const int descriptor = ::epoll_create1(EPOLL_CLOEXEC);
    if (descriptor < 0) {
        throw std::system_error(errno, std::generic_category(), "epoll_create1() failed");
    }
    return descriptor;
}

void watch(int epoll, int descriptor, std::uint64_t key) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = key;
    if (::epoll_ctl(epoll, EPOLL_CTL_ADD, descriptor, &event) < 0) {
        throw std::system_error(errno, std::generic_category(), "epoll_ctl() failed");
    }
}

} // namespace

std::shared_ptr<UdpServerHub> UdpServerHub::create() {
    // The constructor is private so that every hub is owned by a shared_ptr,
    // which each Served holds.
    return std::shared_ptr<UdpServerHub>(new UdpServerHub());
}

UdpServerHub::UdpServerHub() : events(openEpoll()) {
    watch(events.get(), wakeup.descriptor(), wakeupKey);
    thread = std::thread(&UdpServerHub::serveAll, this);
}

UdpServerHub::~UdpServerHub() {
    wakeup.notify();
    thread.join();
}

std::unique_ptr<UdpServerHub::Served>
UdpServerHub::serve(std::shared_ptr<AbstractCommandHandler> handler, const std::string& address,
                    int port) {
    if (!handler) {
        throw std::invalid_argument("UdpServerHub: handler is null");
    }
    auto added = std::make_unique<Socket>();
    added->handler = std::move(handler);
    const int bound = added->socket.bind(socketAddress(address, port));
    const std::lock_guard<std::mutex> lock(mutex);
    const std::uint64_t key = nextKey++;
    watch(events.get(), added->socket.get(), key);
    sockets.emplace(key, std::move(added));
    return std::unique_ptr<Served>(new Served(shared_from_this(), key, address, bound));
}

std::size_t UdpServerHub::socketCount() const {
    const std::lock_guard<std::mutex> lock(mutex);
    return sockets.size();
}

void UdpServerHub::remove(std::uint64_t key) noexcept {
    const std::lock_guard<std::mutex> lock(mutex);
    const auto found = sockets.find(key);
    if (found == sockets.end()) {
        return;
    }
    // Closing the socket takes it out of the epoll set as well; the explicit
    // removal keeps that true should the descriptor ever be shared.
    static_cast<void>(
        ::epoll_ctl(events.get(), EPOLL_CTL_DEL, found->second->socket.get(), nullptr));
    sockets.erase(found);
}

void UdpServerHub::serveAll() noexcept {
    std::array<epoll_event, eventsPerWait> ready{};
    for (;;) {
        const int count = ::epoll_wait(events.get(), ready.data(), eventsPerWait, -1);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return; // epoll_wait cannot fail otherwise on a valid epoll descriptor
        }
        const std::lock_guard<std::mutex> lock(mutex);
        for (int index = 0; index < count; ++index) {
            const std::uint64_t key = ready.at(static_cast<std::size_t>(index)).data.u64;
            if (key == wakeupKey) {
                return;
            }
            try {
                answer(key);
            } catch (...) {
                // Out of memory for one reply: drop that datagram, serve on.
            }
        }
    }
}

// Under the mutex: a socket removed since the wait is no longer there.
void UdpServerHub::answer(std::uint64_t key) {
    const auto found = sockets.find(key);
    if (found == sockets.end()) {
        return;
    }
    Socket& served = *found->second;
    std::array<char, receiveBufferSize> buffer{};
    sockaddr_in sender{};
    // An error state is taken by the receive too, so the wait cannot spin on it.
    const ssize_t received =
        served.socket.receiveFrom(buffer.data(), buffer.size(), sender, MSG_DONTWAIT);
    if (received < 0) {
        return; // nothing there after all, or a transient error: wait again
    }
    const std::string datagram(buffer.data(), static_cast<std::size_t>(received));
    const std::string reply = served.handler->reply(datagram) + "\n";
    // A reply that cannot be sent is lost, as any datagram may be.
    static_cast<void>(served.socket.sendTo(reply, sender));
}

UdpServerHub::Served::Served(std::shared_ptr<UdpServerHub> hub, std::uint64_t key,
                             std::string address, int port)
    : hub(std::move(hub)), key(key), boundAddress(std::move(address)), boundPort(port) {}

UdpServerHub::Served::~Served() {
    hub->remove(key);
}
