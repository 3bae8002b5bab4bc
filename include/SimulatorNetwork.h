#pragma once

#include "AbstractNetwork.h"
#include "SimulatorClient.h"

#include <memory>
#include <string>

/// The devices' network when the robot runs against a simulator of its
/// hardware (rvc-sim): an AbstractNetwork on a SimulatorClient.
///
/// request() is one synchronous exchange (SimulatorClient::sendSync): it
/// blocks until the reply comes, up to 2 s (longer while another request
/// holds the client's synchronous path), and returns it without its line
/// ends, or the empty string when none came. send() queues the text
/// (SimulatorClient::sendAsync) and returns at once; its reply is dropped.
/// connect() does nothing: datagrams need no connection. The text goes out as
/// given, as one datagram with a line feed added.
///
/// Safe from any number of threads at once, as the client is; one network may
/// serve all four devices. Network failures never throw. It shares the client
/// with whoever else holds it.
///
/// Open to derived classes.
class SimulatorNetwork : public AbstractNetwork {
public:
    /// A network on `client`. Throws std::invalid_argument
    /// ("SimulatorNetwork: client is null") when the client is empty.
    explicit SimulatorNetwork(std::shared_ptr<SimulatorClient> client);

    /// Does nothing: datagrams need no connection.
    void connect() override;
    /// Queues `message` on the client and returns without waiting.
    void send(const std::string& message) override;
    /// One exchange: the reply to `message`, or "" when none came within 2 s.
    std::string request(const std::string& message) override;

private:
    std::shared_ptr<SimulatorClient> client;
};
