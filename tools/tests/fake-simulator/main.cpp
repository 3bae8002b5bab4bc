// fake-simulator: a simulator for the programs' tests that misbehaves on
// purpose. It keeps the built-in room and prints every datagram it receives,
// one line each, after a first line "fake-simulator listening on ADDRESS:PORT".
//
//   --answer-only A,B  answer only these commands (the first word counts);
//                      the others get no reply at all
//   --delay-ms N       answer the robot's commands (all but STATUS and ROW)
//                      N ms late
//   --lose-every N     leave every Nth datagram unanswered, whatever it asks
//   --garbage-from S   from S seconds after its start, answer every datagram
//                      with bytes that answer nothing
//   --huge-from S      from S seconds after its start, answer with the right
//                      reply padded with blanks to a 60 kB datagram
//
// It runs until SIGINT, SIGTERM or SIGHUP ends it.

#include "FakeSimulator.h"
#include "MapParser.h"
#include "RoomSimulator.h"
#include "TerminationSignals.h"

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Settings {
    std::set<std::string> answered; // empty: every command
    std::chrono::milliseconds delay{0};
    long loseEvery = 0; // 0: lose none
    // From when on the replies are garbage, or huge; never by default.
    std::chrono::steady_clock::duration garbageFrom = std::chrono::steady_clock::duration::max();
    std::chrono::steady_clock::duration hugeFrom = std::chrono::steady_clock::duration::max();
};

std::chrono::seconds secondsOf(const std::string& value) {
    return std::chrono::seconds(std::strtol(value.c_str(), nullptr, 10));
}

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
        } else if (flag == "--lose-every") {
            settings.loseEvery = std::strtol(value.c_str(), nullptr, 10);
        } else if (flag == "--garbage-from") {
            settings.garbageFrom = secondsOf(value);
        } else if (flag == "--huge-from") {
            settings.hugeFrom = secondsOf(value);
        }
    }
    return settings;
}

std::string firstWord(const std::string& datagram) {
    return datagram.substr(0, datagram.find_first_of(" \r\n"));
}

// Runs on the fake's own thread, the only one that prints after the start.
FakeSimulator::Responder misbehaving(const Settings& settings, RoomSimulator& simulator) {
    const auto started = std::chrono::steady_clock::now();
    return [settings, &simulator, started,
            received = 0L](const FakeSimulator::Datagram& datagram) mutable {
        const std::string& payload = datagram.payload;
        const std::string command = firstWord(payload);
        std::cout << payload.substr(0, payload.find('\n')) << std::endl;
        const bool lost = settings.loseEvery > 0 && ++received % settings.loseEvery == 0;
        if (lost || (!settings.answered.empty() && settings.answered.count(command) == 0)) {
            return std::vector<FakeSimulator::Reply>{};
        }
        const bool drawing = command == "STATUS" || command == "ROW";
        const auto since = datagram.arrival - started;
        std::string reply = simulator.reply(payload) + "\n";
        if (since >= settings.garbageFrom) {
            reply = "\x7f\x01zq%% 0 0 1\n";
        } else if (since >= settings.hugeFrom) {
            reply.resize(60000, ' ');
        }
        return std::vector<FakeSimulator::Reply>{
            {reply, drawing ? std::chrono::milliseconds(0) : settings.delay}};
    };
}

} // namespace

int main(int argc, char** argv) {
    try {
        TerminationSignals signals;
        const Settings settings = parse(argc, argv);
        RoomSimulator simulator(MapParser::defaultRoom());
        const FakeSimulator fake(misbehaving(settings, simulator));
        std::cout << "fake-simulator listening on 127.0.0.1:" << fake.port() << std::endl;
        while (signals.waitFor(std::chrono::hours(1)) == 0) {
        }
        return TerminationSignals::exitStatus(signals.received());
    } catch (const std::exception& error) {
        std::cerr << "fake-simulator: " << error.what() << '\n';
        return 1;
    }
}
