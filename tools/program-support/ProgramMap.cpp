// SPDX-License-Identifier: MIT
#include "ProgramMap.h"

#include "InputError.h"
#include "MapError.h"
#include "MapParser.h"
#include "ProgramErrors.h"

#include <optional>

Room loadMap(const std::string& path, TerminationSignals& signals) {
    return loadMapWithBattery(path, signals).room;
}

MapParser::Map loadMapWithBattery(const std::string& path, TerminationSignals& signals) {
    try {
        const std::optional<std::string> text = MapParser::readFile(path, signals.descriptor());
        if (!text) {
            const int signal = signals.received();
            throw ProgramInterrupted(signal, "interrupted by " + signalName(signal) +
                                                 " while reading the map");
        }
        return MapParser::parseMap(*text, path);
    } catch (const MapError& error) {
        throw InputError(error.what());
    }
}
