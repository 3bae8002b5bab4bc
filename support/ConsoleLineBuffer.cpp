#include "ConsoleLineBuffer.h"

#include <algorithm>

std::vector<std::string> ConsoleLineBuffer::lines() const {
    const std::lock_guard<std::mutex> lock(mutex);
    return complete;
}

std::string ConsoleLineBuffer::text() const {
    const std::lock_guard<std::mutex> lock(mutex);
    std::string result;
    for (const std::string& line : complete) {
        result += line;
        result += '\n';
    }
    return result + partial;
}

std::vector<std::pair<std::string, std::string>> ConsoleLineBuffer::latestByDevice() const {
    const std::lock_guard<std::mutex> lock(mutex);
    return latest;
}

bool ConsoleLineBuffer::waitForLines(const LinesCondition& condition,
                                     std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(mutex);
    return lineCompleted.wait_for(lock, timeout, [&] { return condition(complete); });
}

ConsoleLineBuffer::int_type ConsoleLineBuffer::overflow(int_type character) {
    const ConcurrencyGauge::Inside writer(writers);
    if (!traits_type::eq_int_type(character, traits_type::eof())) {
        const char text = traits_type::to_char_type(character);
        {
            const std::lock_guard<std::mutex> lock(mutex);
            append(&text, 1);
        }
        lineCompleted.notify_all();
    }
    return traits_type::not_eof(character);
}

std::streamsize ConsoleLineBuffer::xsputn(const char* text, std::streamsize count) {
    const ConcurrencyGauge::Inside writer(writers);
    {
        const std::lock_guard<std::mutex> lock(mutex);
        append(text, static_cast<std::size_t>(count));
    }
    lineCompleted.notify_all();
    return count;
}

void ConsoleLineBuffer::append(const char* text, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (text[i] == '\n') {
            completeLine();
        } else {
            partial += text[i];
        }
    }
}

void ConsoleLineBuffer::completeLine() {
    const std::size_t close = partial.find(']');
    if (!partial.empty() && partial.front() == '[' && close != std::string::npos) {
        const std::string device = partial.substr(0, close + 1);
        const auto entry = std::find_if(latest.begin(), latest.end(),
                                        [&](const auto& known) { return known.first == device; });
        if (entry == latest.end()) {
            latest.emplace_back(device, partial);
        } else {
            entry->second = partial;
        }
    }
    complete.push_back(std::move(partial));
    partial.clear();
}
