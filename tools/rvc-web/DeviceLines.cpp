#include "DeviceLines.h"

#include <algorithm>

namespace {

// A partial line longer than this is a device gone wrong; what is kept of it
// stays bounded.
constexpr std::size_t maxLineLength = 512;

} // namespace

std::vector<DeviceLines::Line> DeviceLines::latest() const {
    const std::lock_guard<std::mutex> lock(mutex);
    return lines;
}

std::size_t DeviceLines::changes() const {
    const std::lock_guard<std::mutex> lock(mutex);
    return changeCount;
}

DeviceLines::int_type DeviceLines::overflow(int_type character) {
    if (traits_type::eq_int_type(character, traits_type::eof())) {
        return traits_type::not_eof(character);
    }
    const char text = traits_type::to_char_type(character);
    append(&text, 1);
    return character;
}

std::streamsize DeviceLines::xsputn(const char* text, std::streamsize count) {
    if (count > 0) {
        append(text, static_cast<std::size_t>(count));
    }
    return count;
}

void DeviceLines::append(const char* text, std::size_t count) {
    const std::lock_guard<std::mutex> lock(mutex);
    for (std::size_t i = 0; i < count; ++i) {
        if (text[i] == '\n') {
            completeLine();
        } else if (text[i] != '\r' && partial.size() < maxLineLength) {
            partial += text[i];
        }
    }
}

void DeviceLines::completeLine() {
    std::string line;
    line.swap(partial);
    const std::size_t close = line.find(']');
    if (line.empty() || line.front() != '[' || close == std::string::npos || close == 1) {
        return;
    }
    const std::string device = line.substr(1, close - 1);
    const auto kept = std::find_if(lines.begin(), lines.end(),
                                   [&](const Line& entry) { return entry.first == device; });
    if (kept == lines.end()) {
        lines.emplace_back(device, std::move(line));
    } else if (kept->second != line) {
        kept->second = std::move(line);
    } else {
        return;
    }
    ++changeCount;
}
