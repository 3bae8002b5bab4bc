// SPDX-License-Identifier: MIT
#include "RoomFinder.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>

namespace {

using Cell = KnownRooms::Cell;
constexpr int unassigned = -1;
constexpr int widestDoorway = 2;
constexpr std::array<std::array<int, 2>, 4> steps{{{0, -1}, {1, 0}, {0, 1}, {-1, 0}}};

bool passable(const OwnMap& map, int x, int y) {
    const OwnMap::Cell cell = map.at(x, y);
    return cell == OwnMap::Cell::floor || cell == OwnMap::Cell::cleaned;
}

// How many passable cells in a row along (dx, dy) hold this one.
int runThrough(const OwnMap& map, int x, int y, int dx, int dy) {
    int length = 1;
    for (int step = 1; passable(map, x + step * dx, y + step * dy); ++step) {
        ++length;
    }
    for (int step = 1; passable(map, x - step * dx, y - step * dy); ++step) {
        ++length;
    }
    return length;
}

bool isNarrow(const OwnMap& map, int x, int y) {
    return runThrough(map, x, y, 1, 0) <= 2 || runThrough(map, x, y, 0, 1) <= 2;
}

// A room number for each cell of the map, or `unassigned`.
class Labels {
public:
    explicit Labels(const OwnMap& map)
        : map(map), labels(static_cast<std::size_t>(map.width * map.height), unassigned) {}

    int& at(int x, int y) {
        return labels[static_cast<std::size_t>(y) * static_cast<std::size_t>(map.width) +
                      static_cast<std::size_t>(x)];
    }
    bool isFree(int x, int y) { return passable(map, x, y) && at(x, y) == unassigned; }

    // Labels the cells `accepts` takes that join `seed`; how many.
    template <typename Accepts>
    int flood(int seedX, int seedY, int label, Accepts accepts) {
        std::deque<Cell> queue{{seedX, seedY}};
        at(seedX, seedY) = label;
        int count = 0;
        for (; !queue.empty(); queue.pop_front(), ++count) {
            for (const auto& [dx, dy] : steps) {
                const int x = queue.front().x + dx;
                const int y = queue.front().y + dy;
                if (isFree(x, y) && accepts(x, y)) {
                    at(x, y) = label;
                    queue.push_back({x, y});
                }
            }
        }
        return count;
    }

    const OwnMap& map;
    std::vector<int> labels;
};

// The open areas: flooded over cells that are not narrow.
int labelOpenAreas(const OwnMap& map, Labels& labels) {
    int next = 0;
    const auto open = [&map](int x, int y) {
        return !isNarrow(map, x, y);
    };
    for (int y = 0; y < map.height; ++y) {
        for (int x = 0; x < map.width; ++x) {
            if (labels.isFree(x, y) && open(x, y)) {
                labels.flood(x, y, next++, open);
            }
        }
    }
    return next;
}

// Each cell left goes to the room that reaches it first, all rooms
// growing one ring at a time.
void growRooms(const OwnMap& map, Labels& labels) {
    std::deque<Cell> queue;
    for (int y = 0; y < map.height; ++y) {
        for (int x = 0; x < map.width; ++x) {
            if (labels.at(x, y) != unassigned) {
                queue.push_back({x, y});
            }
        }
    }
    for (; !queue.empty(); queue.pop_front()) {
        const Cell from = queue.front();
        for (const auto& [dx, dy] : steps) {
            if (labels.isFree(from.x + dx, from.y + dy)) {
                labels.at(from.x + dx, from.y + dy) = labels.at(from.x, from.y);
                queue.push_back({from.x + dx, from.y + dy});
            }
        }
    }
}

// Passable cells no room reaches (a map of nothing but corridors) are
// rooms of their own, area by area.
int labelTheRest(const OwnMap& map, Labels& labels, int next) {
    for (int y = 0; y < map.height; ++y) {
        for (int x = 0; x < map.width; ++x) {
            if (labels.isFree(x, y)) {
                labels.flood(x, y, next++, [](int, int) { return true; });
            }
        }
    }
    return next;
}

using Borders = std::map<std::pair<int, int>, std::vector<Cell>>;

// For each two areas that touch, the cells of the first that touch the
// second.
Borders bordersOf(const OwnMap& map, Labels& labels) {
    Borders borders;
    for (int y = 0; y < map.height; ++y) {
        for (int x = 0; x < map.width; ++x) {
            std::set<int> others;
            for (const auto& [dx, dy] : steps) {
                const bool inside =
                    x + dx >= 0 && y + dy >= 0 && x + dx < map.width && y + dy < map.height;
                if (inside && labels.at(x + dx, y + dy) != labels.at(x, y)) {
                    others.insert(labels.at(x + dx, y + dy));
                }
            }
            for (const int other : others) {
                if (other != unassigned && labels.at(x, y) != unassigned) {
                    borders[{labels.at(x, y), other}].push_back({x, y});
                }
            }
        }
    }
    return borders;
}

// How many separate openings a border has: groups of cells that touch,
// corners too.
int openingsOf(const std::vector<Cell>& border) {
    std::vector<int> group(border.size(), unassigned);
    int groups = 0;
    for (std::size_t seed = 0; seed < border.size(); ++seed) {
        if (group[seed] != unassigned) {
            continue;
        }
        std::vector<std::size_t> stack{seed};
        group[seed] = groups;
        while (!stack.empty()) {
            const Cell from = border[stack.back()];
            stack.pop_back();
            for (std::size_t other = 0; other < border.size(); ++other) {
                if (group[other] == unassigned && std::abs(border[other].x - from.x) <= 1 &&
                    std::abs(border[other].y - from.y) <= 1) {
                    group[other] = groups;
                    stack.push_back(other);
                }
            }
        }
        ++groups;
    }
    return groups;
}

// Two areas are one room where a piece of furniture cut them apart: they
// touch along more than a doorway's width, or through more than one
// opening.
bool oneRoom(const std::vector<Cell>& border, const std::vector<Cell>& back) {
    const auto width = static_cast<int>(std::min(border.size(), back.size()));
    return width > widestDoorway || std::min(openingsOf(border), openingsOf(back)) > 1;
}

// The neighbour an area too small to be a room joins: the one it shares
// the widest border with, the smaller of equals.
std::map<int, int> smallAreaJoins(const Borders& borders, const std::map<int, int>& sizes) {
    std::map<int, std::pair<std::size_t, int>> best; // area: border, -size of the neighbour
    std::map<int, int> joins;
    for (const auto& [pair, border] : borders) {
        const auto& [area, neighbour] = pair;
        const std::pair<std::size_t, int> rank{border.size(), -sizes.at(neighbour)};
        if (sizes.at(area) < RoomFinder::smallestRoom &&
            (joins.count(area) == 0 || rank > best[area])) {
            best[area] = rank;
            joins[area] = neighbour;
        }
    }
    return joins;
}

// The areas to join in this round: each area too small to be a room with a
// neighbour; when there is none, every two areas that are one room.
std::vector<std::pair<int, int>> joinsOf(const OwnMap& map, Labels& labels) {
    const Borders borders = bordersOf(map, labels);
    std::map<int, int> sizes;
    for (const int label : labels.labels) {
        ++sizes[label];
    }
    const std::map<int, int> small = smallAreaJoins(borders, sizes);
    std::vector<std::pair<int, int>> joins(small.begin(), small.end());
    for (const auto& [pair, border] : borders) {
        if (small.empty() && pair.first < pair.second &&
            oneRoom(border, borders.at({pair.second, pair.first}))) {
            joins.push_back(pair);
        }
    }
    return joins;
}

// Joins areas round by round, every join of a round at once, so that a map
// of many small pieces takes a few passes rather than one a piece.
void joinAreas(const OwnMap& map, Labels& labels) {
    for (auto joins = joinsOf(map, labels); !joins.empty(); joins = joinsOf(map, labels)) {
        std::map<int, int> parent;
        const auto root = [&parent](int area) {
            while (parent.count(area) != 0) {
                area = parent[area];
            }
            return area;
        };
        for (const auto& [area, neighbour] : joins) {
            if (root(area) != root(neighbour)) {
                parent[root(area)] = root(neighbour);
            }
        }
        for (int& label : labels.labels) {
            label = label == unassigned ? unassigned : root(label);
        }
    }
}

// How many cells two sorted lists share.
std::size_t shared(const std::vector<Cell>& one, const std::vector<Cell>& other) {
    std::size_t count = 0;
    for (auto a = one.begin(), b = other.begin(); a != one.end() && b != other.end();) {
        if (*a < *b) {
            ++a;
        } else if (*b < *a) {
            ++b;
        } else {
            ++count, ++a, ++b;
        }
    }
    return count;
}

// For each room found, the index of the room before whose id it keeps, or
// nothing: the pairs that share most cells are matched first.
std::vector<std::optional<std::size_t>> matchBefore(const std::vector<std::vector<Cell>>& found,
                                                    const KnownRooms& before) {
    std::vector<std::tuple<std::size_t, std::size_t, std::size_t>> pairs; // shared, found, before
    for (std::size_t now = 0; now < found.size(); ++now) {
        for (std::size_t then = 0; then < before.rooms.size(); ++then) {
            const std::size_t common = shared(found[now], before.rooms[then].cells);
            if (common > 0 &&
                2 * common >= std::min(found[now].size(), before.rooms[then].cells.size())) {
                pairs.emplace_back(common, now, then);
            }
        }
    }
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& one, const auto& other) {
        return std::get<0>(one) > std::get<0>(other);
    });
    std::vector<std::optional<std::size_t>> match(found.size());
    std::vector<bool> taken(before.rooms.size(), false);
    for (const auto& [common, now, then] : pairs) {
        if (!match[now] && !taken[then]) {
            match[now] = then;
            taken[then] = true;
        }
    }
    return match;
}

} // namespace

KnownRooms RoomFinder::update(const OwnMap& map, const KnownRooms& before) {
    std::vector<std::vector<Cell>> found = rooms(map);
    const std::vector<std::optional<std::size_t>> match = matchBefore(found, before);
    KnownRooms after;
    after.nextId = before.nextId;
    for (std::size_t now = 0; now < found.size(); ++now) {
        KnownRooms::Room room;
        if (match[now]) {
            room.id = before.rooms[*match[now]].id;
            room.name = before.rooms[*match[now]].name;
        } else {
            room.id = after.nextId++;
            room.name = "Room " + std::to_string(room.id);
        }
        room.cells = std::move(found[now]);
        after.rooms.push_back(std::move(room));
    }
    std::sort(after.rooms.begin(), after.rooms.end(),
              [](const KnownRooms::Room& one, const KnownRooms::Room& other) {
                  return one.id < other.id;
              });
    return after;
}

std::vector<std::vector<KnownRooms::Cell>> RoomFinder::rooms(const OwnMap& map) {
    Labels labels(map);
    const int open = labelOpenAreas(map, labels);
    growRooms(map, labels);
    const int count = labelTheRest(map, labels, open);
    joinAreas(map, labels);
    std::vector<std::vector<Cell>> found(static_cast<std::size_t>(count));
    for (int y = 0; y < map.height; ++y) {
        for (int x = 0; x < map.width; ++x) {
            if (labels.at(x, y) != unassigned) {
                found[static_cast<std::size_t>(labels.at(x, y))].push_back(
                    {x - map.start.x, y - map.start.y});
            }
        }
    }
    found.erase(
        std::remove_if(found.begin(), found.end(), [](const auto& room) { return room.empty(); }),
        found.end());
    // Top to bottom, left to right: new rooms are numbered the way one reads
    // the map.
    std::sort(found.begin(), found.end(),
              [](const auto& one, const auto& other) { return one.front() < other.front(); });
    return found;
}
