#pragma once

#include "CallLog.h"
#include "ConsoleCapture.h"
#include "ScriptedNetwork.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// A network whose journal notes, at each request, the console lines written
// since the last one ("console LINE") and then the request itself, so that a
// test sees whether a device reported a step before it had it carried out.
// Every request is answered "OK".
struct ConsoleJournal {
    explicit ConsoleJournal(const ConsoleCapture& console) {
        network->respondWith(
            [&console, journal = log, seen = std::size_t{0}](const std::string& request) mutable {
                const std::vector<std::string> lines = console.lines();
                for (; seen < lines.size(); ++seen) {
                    journal->add("console " + lines[seen]);
                }
                journal->add("network.request " + request);
                return std::string("OK");
            });
    }

    std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
    std::shared_ptr<ScriptedNetwork> network = std::make_shared<ScriptedNetwork>();
};
