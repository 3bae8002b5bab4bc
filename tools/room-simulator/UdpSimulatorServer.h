#pragma once

#include "AbstractCommandHandler.h"
#include "UdpServerHub.h"

#include <memory>
#include <string>

// Answers datagrams on a UDP socket bound to an IPv4 address, on a thread of
// its own: each datagram goes to the handler and its reply, with a line feed,
// back to the sender's address and port. The destructor stops the thread and
// waits for it; a datagram being answered is answered first. (Many rooms in
// one program share a thread through UdpServerHub instead.)
class UdpSimulatorServer {
public:
    // `address` is dotted-decimal IPv4; port 0 picks a free port. Throws
    // std::invalid_argument for a bad address or port, and
    // std::system_error naming the failed call when the platform refuses.
    UdpSimulatorServer(std::shared_ptr<AbstractCommandHandler> handler, const std::string& address,
                       int port);
    ~UdpSimulatorServer() = default;
    UdpSimulatorServer(const UdpSimulatorServer&) = delete;
    UdpSimulatorServer& operator=(const UdpSimulatorServer&) = delete;
    UdpSimulatorServer(UdpSimulatorServer&&) = delete;
    UdpSimulatorServer& operator=(UdpSimulatorServer&&) = delete;

    const std::string& address() const { return served->address(); }
    // The port in use, also when port 0 was asked for.
    int port() const { return served->port(); }

private:
    // The socket goes first, then the hub ends its thread.
    std::unique_ptr<UdpServerHub::Served> served;
};
