#include "RoomSvgRenderer.h"

#include "MapParser.h"
#include "RoomPicture.h"
#include "RoomSimulator.h"

#include <algorithm>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// A room of `side` x `side` cells whose glyphs take turns from `glyphs`,
// shifted by one each row: no two neighbours in a row are alike when there
// are two glyphs or more, the worst case for runs.
RoomPicture alternating(int side, const std::string& glyphs) {
    RoomPicture picture;
    picture.width = side;
    picture.height = side;
    for (int y = 0; y < side; ++y) {
        std::string row;
        for (int x = 0; x < side; ++x) {
            row += glyphs[static_cast<std::size_t>(x + y) % glyphs.size()];
        }
        picture.rows.push_back(row);
    }
    picture.robotX = side / 2;
    picture.robotY = side / 2;
    return picture;
}

RoomPicture builtInRoomPartlyCleaned() {
    RoomSimulator simulator(MapParser::defaultRoom());
    for (const char* command : {"SWEEPER_ON", "MOVE_FORWARD", "ROTATE_RIGHT", "MOVE_FORWARD",
                                "MOVE_FORWARD", "ROTATE_LEFT", "MOVE_FORWARD"}) {
        simulator.reply(command);
    }
    return simulator.picture();
}

std::vector<std::string> linesOf(const std::string& svg) {
    std::vector<std::string> lines;
    std::istringstream in(svg);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The value of the attribute `name` in one element's line; empty without it.
std::string attribute(const std::string& line, const std::string& name) {
    const std::size_t start = line.find(" " + name + "='");
    if (start == std::string::npos) {
        return {};
    }
    const std::size_t value = start + name.size() + 3;
    return line.substr(value, line.find('\'', value) - value);
}

// The document's legend: each sample's fill and the name in the text after it.
std::map<std::string, std::string> legendOf(const std::string& svg) {
    const auto lines = linesOf(svg);
    std::map<std::string, std::string> names;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string& sample = lines[i - 1];
        const bool isSample = sample.rfind("<rect ", 0) == 0 || sample.rfind("<circle ", 0) == 0;
        if (lines[i].rfind("<text ", 0) == 0 && isSample && !attribute(sample, "fill").empty()) {
            const std::size_t start = lines[i].find('>') + 1;
            names[attribute(sample, "fill")] =
                lines[i].substr(start, lines[i].find('<', start) - start);
        }
    }
    return names;
}

// The room as the document draws it, one glyph a cell, read back from the
// background and the strokes in cell units (their fills named by the
// legend; a fill the legend does not name is floor).
std::vector<std::string> cellsDrawn(const std::string& svg, int width, int height) {
    const auto names = legendOf(svg);
    const std::map<std::string, char> glyphOf{{"wall", RoomPicture::wall},
                                              {"furniture", RoomPicture::furniture},
                                              {"dust", RoomPicture::dust},
                                              {"cleaned", RoomPicture::cleaned},
                                              {"unknown", RoomPicture::unknown}};
    const auto glyph = [&](const std::string& fill) {
        const auto name = names.find(fill);
        return name == names.end() ? RoomPicture::floor : glyphOf.at(name->second);
    };
    const auto lines = linesOf(svg);
    const auto group = std::find(lines.begin(), lines.end(),
                                 "<g transform='scale(24)' fill='none' stroke-width='1'>");
    if (group == lines.end() || group + 1 == lines.end()) {
        ADD_FAILURE() << "no group of cells";
        return {};
    }
    EXPECT_EQ(attribute(group[1], "width"), std::to_string(width));
    EXPECT_EQ(attribute(group[1], "height"), std::to_string(height));
    std::vector<std::string> cells(
        static_cast<std::size_t>(height),
        std::string(static_cast<std::size_t>(width), glyph(attribute(group[1], "fill"))));
    for (auto line = group + 2; line != lines.end() && *line != "</g>"; ++line) {
        const char kind = glyph(attribute(*line, "stroke"));
        std::istringstream path(attribute(*line, "d"));
        double x = 0;
        double y = 0;
        char command = 0;
        while (path >> command) {
            double first = 0;
            double second = 0;
            if (command == 'M' || command == 'm') {
                path >> first >> second;
                x = command == 'M' ? first : x + first;
                y = command == 'M' ? second : y + second;
                continue;
            }
            EXPECT_EQ(command, 'h');
            path >> first;
            for (int cell = static_cast<int>(x); cell < static_cast<int>(x + first); ++cell) {
                cells.at(static_cast<std::size_t>(y)).at(static_cast<std::size_t>(cell)) = kind;
            }
            x += first;
        }
    }
    return cells;
}

struct PictureCase {
    const char* name;
    RoomPicture picture;
    std::vector<std::string> legend; // what it names, in its order of names
};

std::ostream& operator<<(std::ostream& out, const PictureCase& c) {
    return out << c.name;
}

class SvgPicture : public ::testing::TestWithParam<PictureCase> {};

// With the coverage line or without, every cell is drawn as its kind and
// the legend names each kind the picture has, no other.
TEST_P(SvgPicture, DrawsEveryCellAsItsKindWithALegendOfWhatItShows) {
    const RoomPicture& picture = GetParam().picture;
    for (const auto coverage :
         {RoomSvgRenderer::Coverage::shown, RoomSvgRenderer::Coverage::leftOut}) {
        const std::string svg = RoomSvgRenderer::render(picture, coverage);
        const auto cells = cellsDrawn(svg, picture.width, picture.height);
        ASSERT_EQ(cells.size(), picture.rows.size());
        for (std::size_t y = 0; y < cells.size(); ++y) {
            ASSERT_EQ(cells[y], picture.rows[y]) << "row " << y;
        }
        std::vector<std::string> named;
        for (const auto& [fill, name] : legendOf(svg)) {
            named.push_back(name);
        }
        std::sort(named.begin(), named.end());
        EXPECT_EQ(named, GetParam().legend);
        EXPECT_EQ(svg.find(" free cells ") != std::string::npos,
                  coverage == RoomSvgRenderer::Coverage::shown);
    }
}

// The dock is framed in its cell, under the robot when it stands there, and
// named in the legend; a picture that knows no dock has neither.
TEST(SvgPicture, FramesTheDockInItsCell) {
    RoomPicture picture = builtInRoomPartlyCleaned();
    ASSERT_TRUE(picture.hasDock);
    const std::string frame = "<rect x='" + std::to_string(picture.dockX * 24 + 2) + "' y='" +
                              std::to_string(picture.dockY * 24 + 2) +
                              "' width='20' height='20' fill='none'";
    const std::string svg = RoomSvgRenderer::render(picture);
    EXPECT_NE(svg.find(frame), std::string::npos) << svg;
    EXPECT_LT(svg.find(frame), svg.find("<circle cx='" + std::to_string(picture.robotX * 24 + 12)))
        << "the robot is drawn over it";
    picture.hasDock = false;
    const std::string without = RoomSvgRenderer::render(picture);
    EXPECT_EQ(without.find(frame), std::string::npos);
    EXPECT_EQ(without.find(">dock</text>"), std::string::npos);
}

// At most 256 KiB even when no two neighbours in a row are alike.
TEST_P(SvgPicture, StaysSmall) {
    EXPECT_LE(RoomSvgRenderer::render(GetParam().picture).size(), 256U * 1024U);
}

const PictureCase pictures[] = {
    {"BuiltInRoom",
     builtInRoomPartlyCleaned(),
     {"cleaned", "dock", "dust", "furniture", "robot", "wall"}},
    {"TwoKindsInTurn", alternating(200, "#."), {"robot", "wall"}},
    {"FiveKindsInTurn",
     alternating(200, "#F.*o"),
     {"cleaned", "dust", "furniture", "robot", "wall"}},
    {"FourKindsInTurnOnCleanedFloor",
     alternating(200, "#Fo*oo"),
     {"cleaned", "dust", "furniture", "robot", "wall"}},
    {"OwnMapWithUnknownCells", alternating(30, "#.?o?"), {"cleaned", "robot", "unknown", "wall"}},
    {"OneKind", alternating(200, "o"), {"cleaned", "robot"}},
    {"OneCell", alternating(1, "."), {"robot"}},
};

INSTANTIATE_TEST_SUITE_P(Table, SvgPicture, ::testing::ValuesIn(pictures),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
