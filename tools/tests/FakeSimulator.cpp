// fake-simulator: a simulator for the programs' tests that misbehaves on
// purpose. It keeps the built-in room and prints every datagram it receives,
// one line each, after a first line "fake-simulator listening on ADDRESS:PORT".
//
//   --answer-only A,B  answer only these commands (the first word counts);
//                      the others get no reply at all
//   --delay-ms N       answer the robot's commands (all but STATUS and ROW)
//                      N ms late
//
// It runs until a signal ends it.

#include "MapParser.h"
#include "RoomSimulator.h"

#include <array>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

struct Settings {
    std::set<std::string> answered; // empty: every command
    std::chrono::milliseconds delay{0};
};

Settings parse(int argc, char** argv) {
    Settings settings;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        const std::string value = argv[i + 1];
        if (flag == "--answer-only") {
            std::istringstream list(value);
            for (std::string command; std::getline(list, command, ',');) {
                settings.answered.insert(command);
            }
        } else if (flag == "--delay-ms") {
            settings.delay = std::chrono::milliseconds(std::strtol(value.c_str(), nullptr, 10));
        }
    }
    return settings;
}

std::string firstWord(const std::string& datagram) {
    return datagram.substr(0, datagram.find_first_of(" \r\n"));
}

} // namespace

int main(int argc, char** argv) {
    const Settings settings = parse(argc, argv);
    RoomSimulator simulator(MapParser::defaultRoom());
    const int socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof local;
    // NOLINTBEGIN(cppcoreguidelines-pro-type-reinterpret-cast): the socket API's own type pun
    if (socket < 0 || ::bind(socket, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::getsockname(socket, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        std::cerr << "fake-simulator: no socket\n";
        return 1;
    }
    std::cout << "fake-simulator listening on 127.0.0.1:" << ntohs(local.sin_port) << std::endl;
    for (;;) {
        std::array<char, 512> buffer{};
        sockaddr_in sender{};
        socklen_t senderLength = sizeof sender;
        const ssize_t received = ::recvfrom(socket, buffer.data(), buffer.size(), 0,
                                            reinterpret_cast<sockaddr*>(&sender), &senderLength);
        if (received < 0) {
            continue;
        }
        const std::string datagram(buffer.data(), static_cast<std::size_t>(received));
        const std::string command = firstWord(datagram);
        std::cout << datagram.substr(0, datagram.find('\n')) << std::endl;
        if (!settings.answered.empty() && settings.answered.count(command) == 0) {
            continue;
        }
        if (command != "STATUS" && command != "ROW") {
            std::this_thread::sleep_for(settings.delay);
        }
        const std::string reply = simulator.reply(datagram) + "\n";
        ::sendto(socket, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&sender),
                 senderLength);
    }
    // NOLINTEND(cppcoreguidelines-pro-type-reinterpret-cast)
}
