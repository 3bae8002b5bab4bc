#pragma once

#include "RoomPicture.h"

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

// Shows frames of the demo, each a status line, the room and the devices'
// latest report lines. In place (on a terminal) each frame replaces the one
// before; otherwise frames follow one another. Not thread-safe.
class DemoDisplay final {
public:
    DemoDisplay(std::ostream& out, bool inPlace);

    static std::vector<std::string>
    frame(const std::string& status, const std::optional<RoomPicture>& room,
          const std::vector<std::pair<std::string, std::string>>& deviceLines);

    void show(const std::vector<std::string>& lines);
    bool isInPlace() const { return inPlace; }

private:
    std::ostream& out;
    bool inPlace;
    std::size_t shownLines = 0;
};
