#pragma once

#include <iostream>
#include <mutex>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

// Captures everything written to std::cout while it lives, also from other
// threads: the buffer takes a lock for every write. Install it before any
// other thread writes, and destroy it only after they have stopped.
class ConsoleCapture final {
public:
    ConsoleCapture() : previous(std::cout.rdbuf(&buffer)) {}
    ~ConsoleCapture() { std::cout.rdbuf(previous); }
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    std::string text() const { return buffer.text(); }

    // The complete lines written so far, without their line ends.
    std::vector<std::string> lines() const {
        std::vector<std::string> result;
        std::istringstream in(text());
        for (std::string line; std::getline(in, line);) {
            result.push_back(line);
        }
        return result;
    }

private:
    class LockedBuffer final : public std::streambuf {
    public:
        std::string text() const {
            const std::lock_guard<std::mutex> lock(mutex);
            return contents;
        }

    protected:
        int_type overflow(int_type c) override {
            if (!traits_type::eq_int_type(c, traits_type::eof())) {
                const std::lock_guard<std::mutex> lock(mutex);
                contents.push_back(traits_type::to_char_type(c));
            }
            return traits_type::not_eof(c);
        }

        std::streamsize xsputn(const char* s, std::streamsize n) override {
            const std::lock_guard<std::mutex> lock(mutex);
            contents.append(s, static_cast<std::size_t>(n));
            return n;
        }

    private:
        mutable std::mutex mutex;
        std::string contents;
    };

    LockedBuffer buffer;
    std::streambuf* previous;
};
