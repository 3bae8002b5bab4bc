#pragma once

#include "AbstractCommandHandler.h"

#include <memory>
#include <mutex>
#include <ostream>
#include <string>

// Passes each datagram to another handler and writes the exchange as one line
// ("MOVE_FORWARD -> OK") to a stream. Thread-safe when the handler is.
class LoggingCommandHandler : public AbstractCommandHandler {
public:
    LoggingCommandHandler(std::shared_ptr<AbstractCommandHandler> handler, std::ostream& log);

    std::string reply(const std::string& datagram) override;

private:
    std::shared_ptr<AbstractCommandHandler> handler;
    std::mutex logMutex;
    std::ostream& log;
};
