#include "RoomSvgRenderer.h"

#include "RoomTextRenderer.h"

#include <algorithm>
#include <array>
#include <sstream>
#include <utility>

namespace {

constexpr int cell = 24;
constexpr int caption = 56;    // the coverage line and the legend under the room
constexpr int legendOnly = 32; // the legend alone under the room
constexpr int legendSquare = 12;

struct Kind {
    char glyph;
    const char* fill;
    const char* name; // in the legend
};

// The first kind is the one an unknown glyph is drawn as.
// The legend names only the kinds a picture has: unknown cells, for one,
// come only in a robot's own map, and it has no furniture or dust.
const std::array<Kind, 6> kinds{{{RoomPicture::floor, "#fafafa", "floor"},
                                 {RoomPicture::wall, "#37474f", "wall"},
                                 {RoomPicture::furniture, "#8d6e63", "furniture"},
                                 {RoomPicture::dust, "#ffd54f", "dust"},
                                 {RoomPicture::cleaned, "#81d4fa", "cleaned"},
                                 {RoomPicture::unknown, "#b0bec5", "unknown"}}};
const char* const robotFill = "#ef6c00";
const char* const dockStroke = "#2e7d32";
const char* const gridStroke = "#e0e0e0";

std::size_t kindOf(char glyph) {
    for (std::size_t kind = 0; kind < kinds.size(); ++kind) {
        if (kinds[kind].glyph == glyph) {
            return kind;
        }
    }
    return 0;
}

std::size_t commonestKind(const RoomPicture& picture) {
    std::array<std::size_t, kinds.size()> counts{};
    for (const std::string& row : picture.rows) {
        for (const char glyph : row) {
            ++counts[kindOf(glyph)];
        }
    }
    return static_cast<std::size_t>(std::max_element(counts.begin(), counts.end()) -
                                    counts.begin());
}

// The cells of `kind` as one path in cell units, a horizontal stroke one
// cell wide along the middle of each run of them in a row: with butt ends
// the stroke covers exactly the run's cells. Runs, not cells, keep the
// document small: a 200x200 room whose neighbours all differ stays near
// 200 KiB, where a square a cell took 3.9 MB.
template <typename Belongs>
std::string runsWhere(const RoomPicture& picture, Belongs belongs) {
    std::ostringstream path;
    for (int y = 0; y < picture.height; ++y) {
        int pen = -1; // where the last run of this row ended; -1 before the first
        for (int x = 0; x < picture.width;) {
            if (!belongs(x, y)) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < picture.width && belongs(x, y)) {
                ++x;
            }
            if (pen < 0) {
                path << 'M' << start << ' ' << y << ".5";
            } else {
                path << 'm' << start - pen << " 0";
            }
            path << 'h' << x - start;
            pen = x;
        }
    }
    return path.str();
}

std::string runsOf(const RoomPicture& picture, std::size_t kind) {
    return runsWhere(picture, [&picture, kind](int x, int y) {
        return kindOf(picture.rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]) ==
               kind;
    });
}

// Lines along every cell border, as the cells' outlines would draw them.
std::string grid(const RoomPicture& picture) {
    const int width = picture.width * cell;
    const int height = picture.height * cell;
    std::ostringstream path;
    for (int x = 0; x <= picture.width; ++x) {
        path << 'M' << x * cell << " 0v" << height;
    }
    for (int y = 0; y <= picture.height; ++y) {
        path << 'M' << "0 " << y * cell << 'h' << width;
    }
    return path.str();
}

// The arrow's tip and the two corners of its base, around the cell's centre.
std::string arrow(const RoomPicture& picture) {
    const int centreX = picture.robotX * cell + cell / 2;
    const int centreY = picture.robotY * cell + cell / 2;
    const int dx = stepX(picture.heading);
    const int dy = stepY(picture.heading);
    const int reach = cell / 2 - 3;
    const int half = cell / 4;
    std::ostringstream points;
    points << centreX + dx * reach << ',' << centreY + dy * reach << ' ' << centreX - dy * half
           << ',' << centreY + dx * half << ' ' << centreX + dy * half << ','
           << centreY - dx * half;
    return points.str();
}

// The legend: a sample of each kind of cell the picture has (floor aside,
// the background it is drawn on), of the dock if it has one and of the robot,
// each with its name, in one row
// on the baseline `y`; returns how far to the right it reaches.
int legend(std::ostringstream& svg, int y, const std::array<bool, kinds.size()>& present,
           bool withDock) {
    int x = 8;
    const auto label = [&](const std::string& name) {
        svg << "<text x='" << x + legendSquare + 4 << "' y='" << y
            << "' font-family='sans-serif' font-size='14' fill='#212121'>" << name << "</text>\n";
        x += legendSquare + 4 + static_cast<int>(name.size()) * 8 + 12;
    };
    for (std::size_t kind = 0; kind < kinds.size(); ++kind) {
        if (kinds[kind].glyph == RoomPicture::floor || !present[kind]) {
            continue;
        }
        svg << "<rect x='" << x << "' y='" << y - legendSquare + 1 << "' width='" << legendSquare
            << "' height='" << legendSquare << "' fill='" << kinds[kind].fill << "' stroke='"
            << gridStroke << "'/>\n";
        label(kinds[kind].name);
    }
    if (withDock) {
        svg << "<rect x='" << x + 1 << "' y='" << y - legendSquare + 2 << "' width='"
            << legendSquare - 2 << "' height='" << legendSquare - 2 << "' fill='none' stroke='"
            << dockStroke << "' stroke-width='2'/>\n";
        label("dock");
    }
    svg << "<circle cx='" << x + legendSquare / 2 << "' cy='" << y - legendSquare / 2 + 1 << "' r='"
        << legendSquare / 2 << "' fill='" << robotFill << "'/>\n";
    label("robot");
    return x;
}

// A square frame inside the dock's cell: the robot drawn over it leaves its
// corners in sight.
void drawDock(std::ostringstream& svg, const RoomPicture& picture) {
    if (!picture.hasDock) {
        return;
    }
    svg << "<rect x='" << picture.dockX * cell + 2 << "' y='" << picture.dockY * cell + 2
        << "' width='" << cell - 4 << "' height='" << cell - 4 << "' fill='none' stroke='"
        << dockStroke << "' stroke-width='3'/>\n";
}

std::array<bool, kinds.size()> kindsIn(const RoomPicture& picture) {
    std::array<bool, kinds.size()> present{};
    for (const std::string& row : picture.rows) {
        for (const char glyph : row) {
            present[kindOf(glyph)] = true;
        }
    }
    return present;
}

// Tints a room's colour keeps by its id, light enough for the cells' kinds
// to show through.
constexpr std::array<const char*, 8> roomTints{
    {"#e53935", "#1e88e5", "#43a047", "#fb8c00", "#8e24aa", "#00897b", "#d81b60", "#6d4c41"}};

const char* tintOf(int id) {
    return roomTints[static_cast<std::size_t>(id > 0 ? id - 1 : 0) % roomTints.size()];
}

// The room's cell nearest the middle of its cells, where its name goes.
std::pair<int, int> labelCell(const RoomPicture& picture, int id) {
    double sumX = 0;
    double sumY = 0;
    int count = 0;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            if (picture.roomAt(x, y) == id) {
                sumX += x;
                sumY += y;
                ++count;
            }
        }
    }
    std::pair<int, int> best{0, 0};
    double bestDistance = -1;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const double dx = x - sumX / count;
            const double dy = y - sumY / count;
            if (picture.roomAt(x, y) == id &&
                (bestDistance < 0 || dx * dx + dy * dy < bestDistance)) {
                bestDistance = dx * dx + dy * dy;
                best = {x, y};
            }
        }
    }
    return best;
}

// Each room's cells tinted in its colour, in cell units (inside the
// scaled group); each path names its room for a page that lists them.
void tintRooms(std::ostringstream& svg, const RoomPicture& picture) {
    for (const RoomPicture::Room& room : picture.rooms) {
        const int id = room.id;
        const std::string runs =
            runsWhere(picture, [&picture, id](int x, int y) { return picture.roomAt(x, y) == id; });
        svg << "<path data-room='" << id << "' stroke='" << tintOf(id)
            << "' stroke-opacity='0.25' d='" << runs << "'/>\n";
    }
}

// Each room's name over its middle, with a light halo to read on any cell.
void labelRooms(std::ostringstream& svg, const RoomPicture& picture) {
    for (const RoomPicture::Room& room : picture.rooms) {
        const auto [x, y] = labelCell(picture, room.id);
        svg << "<text x='" << x * cell + cell / 2 << "' y='" << y * cell + cell / 2 + 5
            << "' text-anchor='middle' font-family='sans-serif' font-size='14' "
               "font-weight='bold' fill='#212121' stroke='#ffffff' stroke-width='3' "
               "paint-order='stroke'>"
            << RoomSvgRenderer::escaped(room.name) << "</text>\n";
    }
}

// The cells, the grid over them and the robot.
void drawRoom(std::ostringstream& svg, const RoomPicture& picture) {
    const std::size_t background = commonestKind(picture);
    svg << "<g transform='scale(" << cell << ")' fill='none' stroke-width='1'>\n"
        << "<rect width='" << picture.width << "' height='" << picture.height << "' fill='"
        << kinds[background].fill << "'/>\n";
    for (std::size_t kind = 0; kind < kinds.size(); ++kind) {
        const std::string runs = kind == background ? std::string() : runsOf(picture, kind);
        if (!runs.empty()) {
            svg << "<path stroke='" << kinds[kind].fill << "' d='" << runs << "'/>\n";
        }
    }
    tintRooms(svg, picture);
    svg << "</g>\n"
        << "<path fill='none' stroke='" << gridStroke << "' stroke-width='1' d='" << grid(picture)
        << "'/>\n";
    drawDock(svg, picture);
    svg << "<circle cx='" << picture.robotX * cell + cell / 2 << "' cy='"
        << picture.robotY * cell + cell / 2 << "' r='" << cell / 2 - 2 << "' fill='" << robotFill
        << "'/>\n"
        << "<polygon points='" << arrow(picture) << "' fill='#ffffff'/>\n";
    labelRooms(svg, picture);
}

} // namespace

std::string RoomSvgRenderer::render(const RoomPicture& picture, Coverage coverage) {
    const int height = picture.height * cell;
    const int below = coverage == Coverage::shown ? caption : legendOnly;
    std::ostringstream key;
    const int width = std::max(picture.width * cell,
                               legend(key, height + below - 12, kindsIn(picture), picture.hasDock));
    std::ostringstream svg;
    svg << "<svg xmlns='http://www.w3.org/2000/svg' width='" << width << "' height='"
        << height + below << "' viewBox='0 0 " << width << ' ' << height + below << "'>\n"
        << "<rect width='100%' height='100%' fill='#ffffff'/>\n";
    drawRoom(svg, picture);
    if (coverage == Coverage::shown) {
        svg << "<text x='8' y='" << height + 22
            << "' font-family='sans-serif' font-size='16' fill='#212121'>"
            << RoomTextRenderer::coverage(picture) << "</text>\n";
    }
    svg << key.str() << "</svg>\n";
    return svg.str();
}

std::string RoomSvgRenderer::escaped(const std::string& text) {
    std::string safe;
    for (const char c : text) {
        switch (c) {
        case '&':
            safe += "&amp;";
            break;
        case '<':
            safe += "&lt;";
            break;
        case '>':
            safe += "&gt;";
            break;
        case '"':
            safe += "&quot;";
            break;
        case '\'':
            safe += "&#39;";
            break;
        default:
            safe += c;
        }
    }
    return safe;
}
