#pragma once

#include "AbstractNetwork.h"
#include "RoomPicture.h"

#include <memory>
#include <optional>

// Reads the simulator's room picture with one STATUS request and one ROW
// request a row. The robot may move between them; the rows then show a cell
// or two more or less cleaned than the robot's position, which a drawing
// shrugs off. Blocks up to 2 s a request while the simulator does not answer.
class SimulatorRoomReader {
public:
    // Throws std::invalid_argument when the network is empty.
    explicit SimulatorRoomReader(std::shared_ptr<AbstractNetwork> simulator);

    // Nothing when a reply is missing or malformed.
    std::optional<RoomPicture> read();

private:
    std::shared_ptr<AbstractNetwork> simulator;
};
