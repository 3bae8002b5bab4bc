#include "LoggingCommandHandler.h"

#include "LineEnds.h"

#include <utility>

namespace {

// The datagram as one printable line: line ends dropped, other bytes that
// are not text shown as '?'.
std::string printable(const std::string& datagram) {
    std::string text(withoutTrailingLineEnds(std::string_view(datagram).substr(0, 80)));
    for (char& c : text) {
        if (c < 0x20 || c >= 0x7F) {
            c = '?';
        }
    }
    return datagram.size() > 80 ? text + "..." : text;
}

} // namespace

LoggingCommandHandler::LoggingCommandHandler(std::shared_ptr<AbstractCommandHandler> handler,
                                             std::ostream& log)
    : handler(std::move(handler)), log(log) {}

std::string LoggingCommandHandler::reply(const std::string& datagram) {
    std::string answer = handler->reply(datagram);
    const std::lock_guard<std::mutex> lock(logMutex);
    log << printable(datagram) << " -> " << answer << std::endl;
    return answer;
}
