#pragma once

#include "AbstractNetwork.h"

#include <string>

/// A placeholder for a TCP link: it keeps nothing, sends nothing and answers
/// every request with the empty string.
///
/// Stateless, so safe from any thread; nothing blocks and nothing throws.
class TCPNetwork : public AbstractNetwork {
public:
    /// A link to `host` and `port`; neither is kept or checked.
    TCPNetwork(const std::string& host, int port);
    ~TCPNetwork() override = default;

    void connect() override;
    void send(const std::string& message) override;
    std::string request(const std::string& message) override;
};
