#pragma once

#include "AbstractCommandHandler.h"
#include "EventDescriptor.h"
#include "FileDescriptor.h"
#include "UdpSocket.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// Answers datagrams on many UDP sockets from one thread of its own: each
// socket keeps its own address, port and handler, and each datagram goes to
// its socket's handler and the reply, with a line feed, back to the sender.
// A program that simulates many rooms thus keeps one thread for all of them.
//
// Thread-safe: sockets may be added and removed from any thread but the
// hub's own (so never from a handler). Handlers are called on the hub's
// thread, one call at a time. Made by create(); it lives while a Served does,
// and its destructor stops the thread and joins it.
class UdpServerHub : public std::enable_shared_from_this<UdpServerHub> {
public:
    // A socket the hub answers on until this goes; the destructor waits for
    // a datagram being answered on it and closes the socket.
    class Served {
    public:
        ~Served();
        Served(const Served&) = delete;
        Served& operator=(const Served&) = delete;
        Served(Served&&) = delete;
        Served& operator=(Served&&) = delete;

        const std::string& address() const { return boundAddress; }
        // The port in use, also when port 0 was asked for.
        int port() const { return boundPort; }

    private:
        friend class UdpServerHub;
        Served(std::shared_ptr<UdpServerHub> hub, std::uint64_t key, std::string address, int port);

        std::shared_ptr<UdpServerHub> hub;
        std::uint64_t key;
        std::string boundAddress;
        int boundPort;
    };

    // Starts the hub's thread. Throws std::system_error when the platform
    // refuses the thread or a descriptor.
    static std::shared_ptr<UdpServerHub> create();
    ~UdpServerHub();
    UdpServerHub(const UdpServerHub&) = delete;
    UdpServerHub& operator=(const UdpServerHub&) = delete;
    UdpServerHub(UdpServerHub&&) = delete;
    UdpServerHub& operator=(UdpServerHub&&) = delete;

    // Binds a socket to `address` (dotted-decimal IPv4; port 0 picks a free
    // port) and answers on it with `handler`. Throws std::invalid_argument
    // for a bad address, port or a null handler, and std::system_error naming
    // the failed call when the platform refuses.
    std::unique_ptr<Served> serve(std::shared_ptr<AbstractCommandHandler> handler,
                                  const std::string& address, int port);

    // Sockets being answered now, for a host that measures.
    std::size_t socketCount() const;

private:
    struct Socket {
        std::shared_ptr<AbstractCommandHandler> handler;
        UdpSocket socket;
    };

    UdpServerHub();
    void remove(std::uint64_t key) noexcept;
    void serveAll() noexcept;
    void answer(std::uint64_t key);

    FileDescriptor events;    // epoll over the wake-up and every socket
    EventDescriptor wakeup;   // tells the thread to end
    mutable std::mutex mutex; // held while a datagram is answered
    std::map<std::uint64_t, std::unique_ptr<Socket>> sockets;
    std::uint64_t nextKey = 1; // 0 is the wake-up's
    std::thread thread;
};
