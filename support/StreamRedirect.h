#pragma once

#include <ostream>
#include <streambuf>

// Sends a stream's output to another buffer while it lives. Create it before
// any other thread writes to the stream and destroy it after the last has
// stopped: swapping a stream's buffer under a writer is a data race.
class StreamRedirect {
public:
    StreamRedirect(std::ostream& stream, std::streambuf* target)
        : stream(stream), previous(stream.rdbuf(target)) {}
    ~StreamRedirect() { stream.rdbuf(previous); }
    StreamRedirect(const StreamRedirect&) = delete;
    StreamRedirect& operator=(const StreamRedirect&) = delete;
    StreamRedirect(StreamRedirect&&) = delete;
    StreamRedirect& operator=(StreamRedirect&&) = delete;

private:
    std::ostream& stream;
    std::streambuf* previous;
};
