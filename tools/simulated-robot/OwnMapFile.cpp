// SPDX-License-Identifier: MIT
#include "OwnMapFile.h"

#include "RoomFinder.h"

#include <algorithm>
#include <cstddef>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Writes a robot's map and rooms as lines of text and reads them back, refusing text that departs
// from the layout. Reading is one forward pass: a single Lines object hands out each line once and
// counts it, so the reading functions must run in the order of the text: version, size and start,
// rooms, rows, end. Later steps lean on earlier ones, as the rows are checked against the size
// already read. A room is kept only as an id, a first cell and a name; its full cells come from
// RoomFinder once the rows are in.
constexpr const char* formatName = "rvc-own-map";

// Cleaned and plain floor share a letter, so which cells were cleaned is lost and a parsed map
// holds only plain floor.
char letterOf(OwnMap::Cell cell) {
    switch (cell) {
    case OwnMap::Cell::wall:
        return '#';
    case OwnMap::Cell::floor:
    case OwnMap::Cell::cleaned:
        return '.';
    case OwnMap::Cell::unknown:
        break;
    }
    return '?';
}

// The file's lines, one at a time, each numbered for what a refusal says.
class Lines {
public:
    explicit Lines(const std::string& text) : input(text) {}

    // The next line; one without its line feed is refused as cut short
    // unless `fromAnywhere` (a first line, that may not be this format's).
    std::istringstream next(const char* what, bool fromAnywhere = false) {
        std::string line;
        if (!std::getline(input, line)) {
            throw OwnMapFile::Refused("cut short before " + std::string(what));
        }
        ++number;
        // After a successful getline(), eof means the text ran out before a line feed, so a number
        // cut from 120 to 12 is refused, not taken as whole.
        if (input.eof() && !fromAnywhere) { // every line of the format ends with one
            refuse("cut short");
        }
        return std::istringstream(line);
    }
    bool atEnd() { return input.peek() == std::char_traits<char>::eof(); }
    [[noreturn]] void refuse(const std::string& why) const {
        throw OwnMapFile::Refused("line " + std::to_string(number) + ": " + why);
    }
    // A line of a keyword and whole numbers, nothing else.
    std::vector<long> numbers(const std::string& keyword, std::size_t count) {
        std::istringstream line = next(keyword.c_str());
        std::string word;
        std::vector<long> values(count);
        line >> word;
        // A missing, malformed or too large number sets the fail state and later reads then do
        // nothing, so one test after the loop covers them all.
        for (long& value : values) {
            line >> value;
        }
        // fail() is tested before the blanks are skipped, because std::ws may set it itself once
        // the line has ended.
        if (word != keyword || line.fail() || !(line >> std::ws).eof()) {
            refuse("not \"" + keyword + "\" and " + std::to_string(count) + " numbers");
        }
        return values;
    }

private:
    std::istringstream input;
    int number = 0;
};

void readVersion(Lines& lines) {
    // A foreign text may hold no line feed at all; it is then reported as another format, not as
    // cut short.
    std::istringstream line = lines.next("its first line", true);
    std::string name;
    int found = 0;
    if (!(line >> name) || name != formatName || !(line >> found) || !(line >> std::ws).eof()) {
        throw OwnMapFile::Refused(std::string("not a robot's own map (no \"") + formatName +
                                  " VERSION\" first)");
    }
    if (found > OwnMapFile::version) {
        throw OwnMapFile::Refused("version " + std::to_string(found) +
                                  ", newer than this program's " +
                                  std::to_string(OwnMapFile::version));
    }
    if (found < 1) {
        lines.refuse("no such version");
    }
}

} // namespace

namespace {

// What the file keeps of a room. The cell counts from the start cell, so its coordinates can be
// negative.
struct Anchor {
    int id = 0;
    KnownRooms::Cell cell;
    std::string name;
};

OwnMap readSize(Lines& lines) {
    const auto fits = [](long value, long side) {
        return value >= 0 && value < side;
    };
    const std::vector<long> size = lines.numbers("size", 2);
    // Lowering a side by one turns 1 to 2000 into 0 to 1999: 2000 passes as 1999, 0 fails as -1.
    // Both sides are bounded before they are cast to int.
    if (!fits(size[0] - 1, OwnMapFile::maxSide) || !fits(size[1] - 1, OwnMapFile::maxSide)) {
        lines.refuse("a side out of 1 to " + std::to_string(OwnMapFile::maxSide));
    }
    const std::vector<long> start = lines.numbers("start", 2);
    if (!fits(start[0], size[0]) || !fits(start[1], size[1])) {
        lines.refuse("the start outside the map");
    }
    OwnMap map;
    map.width = static_cast<int>(size[0]);
    map.height = static_cast<int>(size[1]);
    map.start = {static_cast<int>(start[0]), static_cast<int>(start[1])};
    map.robot = map.start;
    return map;
}

Anchor readRoom(Lines& lines, long nextId) {
    std::istringstream line = lines.next("a room");
    std::string word;
    Anchor room;
    line >> word >> room.id >> room.cell.x >> room.cell.y;
    // Exactly one space parts the name from the numbers, and the rest of the line is the name:
    // "room 3 -2 5 Guest room" gives id 3, cell -2,5 and "Guest room". A line that ends after Y
    // fails here too.
    if (word != "room" || line.fail() || line.get() != ' ') {
        lines.refuse("not \"room ID X Y NAME\"");
    }
    std::getline(line, room.name);
    if (room.id < 1 || room.id >= nextId || !KnownRooms::isGoodName(room.name)) {
        lines.refuse("a room id out of 1 to " + std::to_string(nextId - 1) + " or a bad name");
    }
    return room;
}

std::pair<std::vector<Anchor>, int> readRooms(Lines& lines) {
    const std::vector<long> counts = lines.numbers("rooms", 2);
    // Ids are distinct and lie below the next id, so 3 rooms need a next id of at least 4.
    if (counts[0] < 0 || counts[0] > 10000 || counts[1] < counts[0] + 1 || counts[1] > 1000000) {
        lines.refuse("a room count or next id out of range");
    }
    std::vector<Anchor> rooms;
    std::set<int> ids;
    for (long room = 0; room < counts[0]; ++room) {
        rooms.push_back(readRoom(lines, counts[1]));
        if (!ids.insert(rooms.back().id).second) {
            lines.refuse("room " + std::to_string(rooms.back().id) + " twice");
        }
    }
    return {rooms, static_cast<int>(counts[1])};
}

void readRows(Lines& lines, OwnMap& map) {
    if (lines.next("the rows").str() != "rows") {
        lines.refuse("not \"rows\"");
    }
    map.cells.clear();
    for (int y = 0; y < map.height; ++y) {
        const std::string row = lines.next("the last row").str();
        // The exact length makes the cells come to width times height, pushed row by row. A
        // carriage return at the end of a row is refused as well.
        if (row.size() != static_cast<std::size_t>(map.width) ||
            row.find_first_not_of("#.?") != std::string::npos) {
            lines.refuse("not a row of " + std::to_string(map.width) + " cells of # . ?");
        }
        for (const char cell : row) {
            map.cells.push_back(cell == '#'   ? OwnMap::Cell::wall
                                : cell == '.' ? OwnMap::Cell::floor
                                              : OwnMap::Cell::unknown);
        }
    }
    if (map.at(map.start.x, map.start.y) != OwnMap::Cell::floor) {
        lines.refuse("the start is no floor");
    }
}

// The rooms found in the map again, each with the id of the kept room whose
// first cell it holds; any other room is new.
KnownRooms roomsOf(const OwnMap& map, const std::vector<Anchor>& anchors, int nextId) {
    KnownRooms rooms;
    rooms.nextId = nextId;
    for (auto& cells : RoomFinder::rooms(map)) {
        // The search relies on RoomFinder giving sorted cells counted from the start, the same
        // frame as the anchors. When two kept rooms now lie in one, the first in the file gives
        // its id and name and the other is dropped.
        const auto anchor = std::find_if(anchors.begin(), anchors.end(), [&](const Anchor& each) {
            return std::binary_search(cells.begin(), cells.end(), each.cell) &&
                   std::none_of(rooms.rooms.begin(), rooms.rooms.end(),
                                [&](const KnownRooms::Room& room) { return room.id == each.id; });
        });
        KnownRooms::Room room;
        // With a next id of 4, the first unmatched room becomes "Room 4" and the next id 5, so the
        // id of a dropped room is not given out again.
        room.id = anchor == anchors.end() ? rooms.nextId++ : anchor->id;
        room.name = anchor == anchors.end() ? "Room " + std::to_string(room.id) : anchor->name;
        room.cells = std::move(cells);
        rooms.rooms.push_back(std::move(room));
    }
    // RoomFinder orders rooms by place on the map, while KnownRooms keeps them by id.
    std::sort(rooms.rooms.begin(), rooms.rooms.end(),
              [](const auto& one, const auto& other) { return one.id < other.id; });
    return rooms;
}

} // namespace

std::string OwnMapFile::format(const OwnMap& map, const KnownRooms& rooms) {
    std::ostringstream text;
    text << formatName << ' ' << version << "\nsize " << map.width << ' ' << map.height
         << "\nstart " << map.start.x << ' ' << map.start.y << "\nrooms " << rooms.rooms.size()
         << ' ' << rooms.nextId << '\n';
    for (const KnownRooms::Room& room : rooms.rooms) {
        // The cells are sorted, so this is the leftmost of the topmost row, and the cell by which
        // roomsOf() recognises the room. A room without cells is written with 0,0.
        const KnownRooms::Cell first = room.cells.empty() ? KnownRooms::Cell{} : room.cells.front();
        text << "room " << room.id << ' ' << first.x << ' ' << first.y << ' ' << room.name << '\n';
    }
    text << "rows\n";
    for (int y = 0; y < map.height; ++y) {
        for (int x = 0; x < map.width; ++x) {
            text << letterOf(map.at(x, y));
        }
        text << '\n';
    }
    text << "end\n";
    return text.str();
}

OwnMapFile::Kept OwnMapFile::parse(const std::string& text) {
    Lines lines(text);
    readVersion(lines);
    Kept kept{readSize(lines), {}};
    const auto [anchors, nextId] = readRooms(lines);
    readRows(lines, kept.map);
    if (lines.next("its last line, \"end\"").str() != "end") {
        lines.refuse("not \"end\"");
    }
    if (!lines.atEnd()) {
        lines.refuse("more after \"end\"");
    }
    // This has to wait for readRows(), since the rooms are searched for in the finished cells.
    kept.rooms = roomsOf(kept.map, anchors, nextId);
    return kept;
}
