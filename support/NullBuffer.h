// SPDX-License-Identifier: MIT
#pragma once

#include <streambuf>

// A stream buffer that swallows whatever is written to it, from any number
// of threads at once (it keeps no state): for the devices' report lines of
// robots whose lines nobody reads.
class NullBuffer : public std::streambuf {
protected:
    int_type overflow(int_type character) override { return traits_type::not_eof(character); }
    std::streamsize xsputn(const char* /*text*/, std::streamsize count) override { return count; }
};
