#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <queue>
#include <string>
#include <thread>

/// Sends text commands to the robot's hardware simulator over UDP/IPv4 and
/// reads its text replies. Every message goes out as one datagram followed by
/// a line feed; a reply is the first datagram from the simulator's address and
/// port, at most 255 bytes, without its trailing carriage returns and line
/// feeds.
///
/// Replies carry no identifier, so a reply belongs to the socket it arrives on.
/// An exchange that ends without its reply gives up its socket for a fresh one
/// on a new local port: a reply that comes after its exchange gave up finds its
/// port closed and is not taken as the answer to a later request. (The
/// platform picks each fresh port at random among its free ephemeral ports, so
/// a port given up may, rarely, come round again to a later fresh socket, but
/// never to the one that replaces it.) Only if the platform refuses the fresh
/// socket does the old one stay; a late reply is then dropped if it comes
/// before the next request goes out, and taken as that request's answer if it
/// comes after. A datagram already waiting when a request goes out (a
/// duplicated reply, say) is dropped; one that comes after it is taken as its
/// answer, and the answers after it may each be one behind (12 to 49 of 50
/// when the simulator answers after 1 to 100 ms and duplicates 1 to 50 ms
/// later; none when it answers at once and duplicates 5 ms or more later).
/// Check a reply's keyword where it matters: ObstacleSensor reads a reply
/// without "OBSTACLE" as no obstacle, so repeat the request until the reply
/// names the keyword asked for.
///
/// sendAsync queues the message and returns at once; a worker thread sends the
/// queued messages in order, one in flight at a time, waits up to 1 s for each
/// reply and drops it. sendSync blocks for one exchange of its own (up to 2 s,
/// longer while another sendSync holds the path) and returns the reply, or the
/// empty string when none came. Both may be called from any number of threads;
/// the two paths use separate sockets and never wait for each other.
///
/// Network failures never throw. The constructor throws std::runtime_error
/// when a socket cannot be set up and std::system_error when the worker cannot
/// be started; otherwise only running out of memory throws. The destructor
/// sends everything still queued before it returns (about a second for each
/// message the simulator leaves unanswered); do not destroy the client while
/// another thread is inside sendAsync or sendSync.
///
/// The host is taken as dotted-decimal IPv4 text, not resolved; any other text
/// is not rejected and sends to 0.0.0.0. Only the low 16 bits of the port
/// count.
class SimulatorClient {
public:
    /// Opens the two sockets and starts the worker. Throws std::runtime_error
    /// ("socket() failed", "setsockopt() failed") or std::system_error, with
    /// every socket it opened closed again.
    SimulatorClient(const std::string& host, int port);
    /// Sends what is still queued, then joins the worker and closes the sockets.
    ~SimulatorClient();

    SimulatorClient(const SimulatorClient&) = delete;
    SimulatorClient& operator=(const SimulatorClient&) = delete;
    SimulatorClient(SimulatorClient&&) = delete;
    SimulatorClient& operator=(SimulatorClient&&) = delete;

    /// Queues a copy of the message and returns at once; never waits for the
    /// network.
    void sendAsync(const std::string& message);
    /// One exchange on the synchronous socket: the reply without its trailing
    /// line ends, or the empty string when none came within 2 s.
    std::string sendSync(const std::string& message);

private:
    /// Owns one socket descriptor and closes it; -1 while no socket is open.
    class Descriptor {
    public:
        Descriptor() = default;
        explicit Descriptor(int fd) noexcept : fd(fd) {}
        ~Descriptor() { close(); }

        Descriptor(const Descriptor&) = delete;
        Descriptor& operator=(const Descriptor&) = delete;
        Descriptor(Descriptor&& other) noexcept : fd(other.release()) {}
        Descriptor& operator=(Descriptor&& other) noexcept;

        int get() const noexcept { return fd; }
        int release() noexcept;
        void close() noexcept;

    private:
        int fd = -1;
    };

    void workerLoop();
    bool takeNextMessage(std::string& message);
    /// One exchange on `socket`, waiting up to `replySeconds` for the reply.
    /// Without a reply it puts a fresh socket in the place of `socket`; the
    /// caller is the socket's only user meanwhile (the worker, or the holder
    /// of syncMutex).
    std::string udpRoundTrip(Descriptor& socket, int replySeconds, const std::string& message);

    const std::string host;
    const int port;
    std::queue<std::string> pendingMessages;
    std::mutex queueMutex;
    std::condition_variable queueCondition;
    std::atomic<bool> running{false};
    std::thread worker;
    Descriptor asyncSocket;
    std::mutex syncMutex;
    Descriptor syncSocket;
};
