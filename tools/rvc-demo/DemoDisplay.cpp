#include "DemoDisplay.h"

#include "RoomTextRenderer.h"

#include <algorithm>

DemoDisplay::DemoDisplay(std::ostream& out, bool inPlace) : out(out), inPlace(inPlace) {}

std::vector<std::string>
DemoDisplay::frame(const std::string& status, const std::optional<RoomPicture>& room,
                   const std::vector<std::pair<std::string, std::string>>& deviceLines) {
    std::vector<std::string> lines{status, ""};
    if (room) {
        const std::vector<std::string> drawing = RoomTextRenderer::render(*room);
        lines.insert(lines.end(), drawing.begin(), drawing.end());
        lines.push_back(RoomTextRenderer::legend());
    } else {
        lines.emplace_back("(the simulator does not answer)");
    }
    lines.emplace_back("");
    std::size_t widest = 0;
    for (const auto& device : deviceLines) {
        widest = std::max(widest, device.first.size());
    }
    for (const auto& [device, line] : deviceLines) {
        lines.push_back(device + std::string(widest - device.size() + 1, ' ') +
                        line.substr(std::min(line.size(), device.size() + 1)));
    }
    return lines;
}

void DemoDisplay::show(const std::vector<std::string>& lines) {
    if (inPlace && shownLines > 0) {
        // Back to the first line of the previous frame, and clear from there.
        out << "\x1b[" << shownLines << "F\x1b[J";
    }
    for (const std::string& line : lines) {
        out << line << '\n';
    }
    out.flush();
    shownLines = lines.size();
}
