#pragma once

#include <cstddef>
#include <mutex>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

// A stream buffer that collects what is written to it as lines, for a stream
// that several threads write while another reads: every operation takes the
// buffer's lock. It keeps every complete line, and the latest line of each
// device, a device being the "[Name]" that starts a report line.
class ConsoleLineBuffer final : public std::streambuf {
public:
    std::vector<std::string> lines() const;
    // (device, latest line) pairs, devices in the order they first wrote;
    // lines that start with no "[Name]" are left out.
    std::vector<std::pair<std::string, std::string>> latestByDevice() const;

protected:
    int_type overflow(int_type character) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;

private:
    void append(const char* text, std::size_t count);
    void completeLine();

    mutable std::mutex mutex;
    std::string partial;
    std::vector<std::string> complete;
    std::vector<std::pair<std::string, std::string>> latest;
};
