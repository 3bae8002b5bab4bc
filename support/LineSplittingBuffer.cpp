// SPDX-License-Identifier: MIT
#include "LineSplittingBuffer.h"

#include <utility>

LineSplittingBuffer::int_type LineSplittingBuffer::overflow(int_type character) {
    if (traits_type::eq_int_type(character, traits_type::eof())) {
        return traits_type::not_eof(character);
    }
    const char text = traits_type::to_char_type(character);
    append(&text, 1);
    return character;
}

std::streamsize LineSplittingBuffer::xsputn(const char* text, std::streamsize count) {
    if (count > 0) {
        append(text, static_cast<std::size_t>(count));
    }
    return count;
}

void LineSplittingBuffer::append(const char* text, std::size_t count) {
    const std::lock_guard<std::mutex> lock(mutex);
    for (std::size_t i = 0; i < count; ++i) {
        if (text[i] == '\n') {
            lineCompleted(std::exchange(partial, {}));
        } else if ((text[i] != '\r' || !rules.dropCarriageReturns) &&
                   partial.size() < rules.maxLineLength) {
            partial += text[i];
        }
    }
}
