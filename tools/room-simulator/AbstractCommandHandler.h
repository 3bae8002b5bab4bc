#pragma once

#include <string>

// Answers one datagram of the simulator protocol with the text of its reply.
// Implementations say whether several threads may call them at once.
class AbstractCommandHandler {
public:
    virtual ~AbstractCommandHandler() = default;

    // `datagram` is the payload exactly as received; the reply carries no
    // line end, the server adds it.
    virtual std::string reply(const std::string& datagram) = 0;
};
