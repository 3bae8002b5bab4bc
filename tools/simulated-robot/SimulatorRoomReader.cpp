#include "SimulatorRoomReader.h"

#include "RoomPictureCodec.h"

#include <stdexcept>
#include <string>
#include <utility>

SimulatorRoomReader::SimulatorRoomReader(std::shared_ptr<AbstractNetwork> simulator)
    : simulator(std::move(simulator)) {
    if (!this->simulator) {
        throw std::invalid_argument("SimulatorRoomReader: simulator is null");
    }
}

std::optional<RoomPicture> SimulatorRoomReader::read() {
    std::optional<RoomPicture> picture =
        RoomPictureCodec::parseStatus(simulator->request("STATUS"));
    if (!picture) {
        return std::nullopt;
    }
    for (int y = 0; y < picture->height; ++y) {
        auto row = RoomPictureCodec::parseRow(simulator->request("ROW " + std::to_string(y)), y,
                                              picture->width);
        if (!row) {
            return std::nullopt;
        }
        picture->rows.push_back(std::move(*row));
    }
    return picture;
}
