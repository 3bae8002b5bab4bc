#include "DemoDisplay.h"

#include "OwnMapPicture.h"
#include "RoomTextRenderer.h"

#include <algorithm>
#include <utility>

namespace {

constexpr const char* enterLiveView = "\x1b[?1049h\x1b[?25l"; // alternate screen, no cursor
// Cleared first: a terminal resized meanwhile may carry lines of it over.
constexpr const char* leaveLiveView = "\x1b[H\x1b[2J\x1b[?25h\x1b[?1049l";
constexpr const char* home = "\x1b[H";
constexpr const char* clearToLineEnd = "\x1b[K";
constexpr const char* clearToScreenEnd = "\x1b[J";

std::vector<std::string>
alignedDeviceLines(const std::vector<std::pair<std::string, std::string>>& deviceLines) {
    std::size_t widest = 0;
    for (const auto& device : deviceLines) {
        widest = std::max(widest, device.first.size());
    }
    std::vector<std::string> lines;
    lines.reserve(deviceLines.size());
    for (const auto& [device, line] : deviceLines) {
        lines.push_back(device + std::string(widest - device.size() + 1, ' ') +
                        line.substr(std::min(line.size(), device.size() + 1)));
    }
    return lines;
}

// `rows` rows of `columns` cells of the grid, placed so that the robot's cell
// is as near their middle as the grid's edges allow.
std::vector<std::string> cropAround(const std::vector<std::string>& grid, int x, int y,
                                    std::size_t columns, std::size_t rows) {
    const auto start = [](int centre, std::size_t window, std::size_t whole) {
        const long wanted = static_cast<long>(centre) - static_cast<long>(window / 2);
        const long last = static_cast<long>(whole) - static_cast<long>(window);
        return static_cast<std::size_t>(std::clamp(wanted, 0L, std::max(last, 0L)));
    };
    const std::size_t width = grid.empty() ? 0 : grid.front().size();
    const std::size_t top = start(y, rows, grid.size());
    const std::size_t left = start(x, columns, width);
    std::vector<std::string> cropped;
    for (std::size_t row = top; row < std::min(grid.size(), top + rows); ++row) {
        cropped.push_back(grid[row].substr(std::min(left, grid[row].size()), columns));
    }
    return cropped;
}

std::vector<std::string> ownDrawingOf(const RoomPicture& own) {
    std::vector<std::string> drawing = RoomTextRenderer::render(own);
    drawing.back() = "its own map: " + drawing.back();
    return drawing;
}

// The room's drawing with its coverage line, and the robot's own map beside
// it when there is one.
std::vector<std::string> drawingOf(const RoomPicture& room, const std::optional<RoomPicture>& own) {
    std::vector<std::string> drawing = RoomTextRenderer::render(room);
    if (!own) {
        return drawing;
    }
    return RoomTextRenderer::beside(drawing, ownDrawingOf(*own));
}

std::size_t widest(const std::vector<std::string>& lines) {
    std::size_t width = 0;
    for (const std::string& line : lines) {
        width = std::max(width, line.size());
    }
    return width;
}

// A drawing to fit a window: its rows, to be cropped around the robot, and
// the coverage line under them.
struct Drawing {
    std::vector<std::string> grid;
    std::string coverage;
    int robotX = 0;
    int robotY = 0;
};

Drawing drawing(const RoomPicture& picture, std::vector<std::string> lines) {
    std::string coverage = std::move(lines.back());
    lines.pop_back();
    return {std::move(lines), std::move(coverage), picture.robotX, picture.robotY};
}

// The room with the own map beside it, or, where the two side by side would
// be wider than `columns`, the room and the own map under it.
std::vector<Drawing> drawingsWithin(const RoomPicture& room, const std::optional<RoomPicture>& own,
                                    std::size_t columns) {
    std::vector<std::string> together = drawingOf(room, own);
    if (!own || widest(together) <= columns) {
        return {drawing(room, std::move(together))};
    }
    return {drawing(room, RoomTextRenderer::render(room)), drawing(*own, ownDrawingOf(*own))};
}

// One line, or the room's and the own map's on a line each where one line
// would be wider than `columns`.
std::vector<std::string> legendOf(const std::optional<RoomPicture>& own,
                                  std::size_t columns = std::string::npos) {
    if (!own) {
        return {RoomTextRenderer::legend()};
    }
    std::string line = RoomTextRenderer::legend() + "  |  its own map: " + OwnMapPicture::legend();
    if (line.size() <= columns) {
        return {std::move(line)};
    }
    return {RoomTextRenderer::legend(), "its own map: " + OwnMapPicture::legend()};
}

// As much of the drawing as `rows` rows hold: the rows around the robot,
// then the coverage line if a row is left.
std::vector<std::string> fittedDrawing(const Drawing& shown, std::size_t columns,
                                       std::size_t rows) {
    const std::size_t gridRows = std::min(shown.grid.size(), rows > 1 ? rows - 1 : rows);
    std::vector<std::string> lines =
        cropAround(shown.grid, shown.robotX, shown.robotY, columns, gridRows);
    if (lines.size() < rows) {
        lines.push_back(shown.coverage);
    }
    return lines;
}

// The drawings one under the other within `rows`, each given an even share
// of what the ones before it left.
std::vector<std::string> fittedDrawings(const std::vector<Drawing>& drawings, std::size_t columns,
                                        std::size_t rows) {
    std::vector<std::string> lines;
    for (std::size_t index = 0; index < drawings.size(); ++index) {
        const std::size_t share = (rows - lines.size()) / (drawings.size() - index);
        const std::vector<std::string> part = fittedDrawing(drawings[index], columns, share);
        lines.insert(lines.end(), part.begin(), part.end());
    }
    return lines;
}

std::vector<std::string> wrapped(const std::vector<std::string>& texts, std::size_t columns) {
    std::vector<std::string> lines;
    for (const std::string& text : texts) {
        for (std::size_t at = 0; at == 0 || at < text.size(); at += columns) {
            lines.push_back(text.substr(at, columns));
        }
    }
    return lines;
}

} // namespace

DemoDisplay::DemoDisplay(std::ostream& out, std::ostream& messages)
    : out(out), messages(messages) {}

DemoDisplay::DemoDisplay(std::ostream& out, std::ostream& messages,
                         std::function<Size()> windowSize, bool messagesOnScreen)
    : out(out), messages(messages), windowSize(std::move(windowSize)),
      messagesOnScreen(messagesOnScreen) {}

DemoDisplay::~DemoDisplay() {
    try {
        close();
    } catch (...) {
        // The terminal is gone; there is nothing left to restore.
    }
}

std::vector<std::string>
DemoDisplay::frame(const std::string& status, const std::optional<RoomPicture>& room,
                   const std::vector<std::pair<std::string, std::string>>& deviceLines,
                   const std::optional<RoomPicture>& ownMap) {
    std::vector<std::string> lines{status, ""};
    if (room) {
        const std::vector<std::string> drawing = drawingOf(*room, ownMap);
        lines.insert(lines.end(), drawing.begin(), drawing.end());
        const std::vector<std::string> legend = legendOf(ownMap);
        lines.insert(lines.end(), legend.begin(), legend.end());
    } else {
        lines.emplace_back("(the simulator does not answer)");
    }
    lines.emplace_back("");
    const std::vector<std::string> devices = alignedDeviceLines(deviceLines);
    lines.insert(lines.end(), devices.begin(), devices.end());
    return lines;
}

std::vector<std::string> DemoDisplay::fitted(const Frame& frame,
                                             const std::vector<std::string>& notes, Size size) {
    const auto columns = static_cast<std::size_t>(std::max(size.columns, 1));
    std::size_t left = static_cast<std::size_t>(std::max(size.rows - 1, 1)) - 1; // status
    const std::vector<std::string> noteLines = wrapped(notes, columns);
    const std::size_t shownNotes = std::min(noteLines.size(), left);
    left -= shownNotes;

    std::vector<std::string> room;
    if (frame.room) {
        room = fittedDrawings(drawingsWithin(*frame.room, frame.ownMap, columns), columns, left);
    } else if (left > 0) {
        room.emplace_back("(the simulator does not answer)");
    }
    left -= room.size();

    std::vector<std::string> devices = alignedDeviceLines(frame.deviceLines);
    devices.resize(std::min(devices.size(), left));
    left -= devices.size();
    std::vector<std::string> legend =
        frame.room ? legendOf(frame.ownMap, columns) : std::vector<std::string>();
    legend.resize(std::min(legend.size(), left));
    left -= legend.size();
    const bool blankAfterStatus = left > 0;
    left -= blankAfterStatus ? 1 : 0;
    const bool blankBeforeDevices = left > 0 && !devices.empty();

    std::vector<std::string> lines{frame.status};
    if (blankAfterStatus) {
        lines.emplace_back("");
    }
    lines.insert(lines.end(), room.begin(), room.end());
    lines.insert(lines.end(), legend.begin(), legend.end());
    if (blankBeforeDevices) {
        lines.emplace_back("");
    }
    lines.insert(lines.end(), devices.begin(), devices.end());
    lines.insert(lines.end(), noteLines.end() - static_cast<long>(shownNotes), noteLines.end());
    for (std::string& line : lines) {
        line.resize(std::min(line.size(), columns));
    }
    return lines;
}

void DemoDisplay::show(const Frame& shown) {
    if (!windowSize) {
        for (const std::string& line :
             frame(shown.status, shown.room, shown.deviceLines, shown.ownMap)) {
            out << line << '\n';
        }
        out.flush();
        return;
    }
    lastFrame = shown;
    if (!live) {
        out << enterLiveView;
        live = true;
    }
    out << home;
    for (const std::string& line : fitted(shown, notes, windowSize())) {
        out << line << clearToLineEnd << '\n';
    }
    out << clearToScreenEnd;
    out.flush();
}

void DemoDisplay::note(const std::string& message) {
    if (windowSize) {
        notes.push_back(message);
        if (lastFrame) {
            show(Frame(*lastFrame));
        }
    }
    if (!windowSize || !messagesOnScreen) {
        messages << message << '\n';
        messages.flush();
    }
}

void DemoDisplay::finish(const Frame& last) {
    if (!windowSize) {
        show(last);
        return;
    }
    leave();
    for (const std::string& line : fitted(last, notes, windowSize())) {
        out << line << '\n';
    }
    out.flush();
    notes.clear();
}

void DemoDisplay::close() {
    if (!windowSize) {
        return;
    }
    leave();
    if (messagesOnScreen) {
        for (const std::string& message : notes) {
            messages << message << '\n';
        }
        messages.flush();
    }
    notes.clear();
}

void DemoDisplay::leave() {
    if (live) {
        live = false;
        lastFrame.reset();
        out << leaveLiveView;
        out.flush();
    }
}
