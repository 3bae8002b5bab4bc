#include "ConsoleLineBuffer.h"

std::vector<std::string> ConsoleLineBuffer::lines() const {
    const auto lock = hold();
    return complete;
}

std::string ConsoleLineBuffer::text() const {
    const auto lock = hold();
    std::string result;
    for (const std::string& line : complete) {
        result += line;
        result += '\n';
    }
    return result + partialLine();
}

std::vector<std::pair<std::string, std::string>> ConsoleLineBuffer::latestByDevice() const {
    const auto lock = hold();
    std::vector<std::pair<std::string, std::string>> result;
    result.reserve(latest.lines().size());
    for (const LatestDeviceLines::Line& line : latest.lines()) {
        result.emplace_back('[' + line.first + ']', line.second);
    }
    return result;
}

bool ConsoleLineBuffer::waitForLines(const LinesCondition& condition,
                                     std::chrono::milliseconds timeout) const {
    auto lock = hold();
    return lineWritten.wait_for(lock, timeout, [&] { return condition(complete); });
}

ConsoleLineBuffer::int_type ConsoleLineBuffer::overflow(int_type character) {
    const ConcurrencyGauge::Inside writer(writers);
    const int_type result = LineSplittingBuffer::overflow(character);
    lineWritten.notify_all();
    return result;
}

std::streamsize ConsoleLineBuffer::xsputn(const char* text, std::streamsize count) {
    const ConcurrencyGauge::Inside writer(writers);
    const std::streamsize result = LineSplittingBuffer::xsputn(text, count);
    lineWritten.notify_all();
    return result;
}

void ConsoleLineBuffer::lineCompleted(std::string line) {
    latest.keep(line);
    complete.push_back(std::move(line));
}
