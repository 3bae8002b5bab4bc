// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <limits>
#include <mutex>
#include <streambuf>
#include <string>

// A stream buffer that splits what is written to it into lines and hands
// each complete line, without its '\n', to lineCompleted() of the class
// derived from it. Every write takes the buffer's lock, the one a derived
// class holds (hold()) while it reads what it keeps, so several threads may
// write while others read.
class LineSplittingBuffer : public std::streambuf {
public:
    struct Rules {
        // Characters beyond this are left out of a line: a writer gone wrong
        // keeps what is held of it bounded.
        std::size_t maxLineLength = std::numeric_limits<std::size_t>::max();
        // Leaves out '\r', so that "\r\n" ends a line as '\n' does.
        bool dropCarriageReturns = false;
    };

    ~LineSplittingBuffer() override = default;
    LineSplittingBuffer(const LineSplittingBuffer&) = delete;
    LineSplittingBuffer& operator=(const LineSplittingBuffer&) = delete;
    LineSplittingBuffer(LineSplittingBuffer&&) = delete;
    LineSplittingBuffer& operator=(LineSplittingBuffer&&) = delete;

protected:
    LineSplittingBuffer() = default;
    explicit LineSplittingBuffer(Rules rules) : rules(rules) {}

    // Called under the lock, for every complete line in the order written.
    virtual void lineCompleted(std::string line) = 0;

    std::unique_lock<std::mutex> hold() const { return std::unique_lock<std::mutex>(mutex); }
    // The line still being written; only under hold().
    const std::string& partialLine() const { return partial; }

    int_type overflow(int_type character) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;

private:
    void append(const char* text, std::size_t count);

    Rules rules;
    mutable std::mutex mutex;
    std::string partial;
};
