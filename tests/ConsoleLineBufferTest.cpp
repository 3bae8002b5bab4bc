/*
 * Streams text into a buffer that splits it at newlines, then checks the complete lines, the
 * latest line of each bracketed device, and that lines written by two threads stay whole.
 */
#include "ConsoleLineBuffer.h"

#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(ConsoleLineBuffer, KeepsLinesAndTheLatestOfEachDevice) {
    ConsoleLineBuffer buffer;
    std::ostream out(&buffer);
    out << "[DriveMotor] move forward\n[SweepingUnit] clean with power " << 50 << '\n';
    // The line is split across two writes and must be joined to "stop"; the last piece has no
    // newline and is not reported.
    out << "no device\n[DriveMotor] st";
    out << "op\nunfinished";
    const std::vector<std::string> lines = {"[DriveMotor] move forward",
                                            "[SweepingUnit] clean with power 50", "no device",
                                            "[DriveMotor] stop"};
    EXPECT_EQ(buffer.lines(), lines);
    const std::vector<std::pair<std::string, std::string>> latest = {
        {"[DriveMotor]", "[DriveMotor] stop"},
        {"[SweepingUnit]", "[SweepingUnit] clean with power 50"}};
    EXPECT_EQ(buffer.latestByDevice(), latest);
}

TEST(ConsoleLineBuffer, WholeLinesFromSeveralThreads) {
    ConsoleLineBuffer buffer;
    constexpr int perThread = 500;
    auto writer = [&buffer](const std::string& line) {
        // Each thread has its own stream, so only the buffer is shared.
        std::ostream out(&buffer);
        for (int i = 0; i < perThread; ++i) {
            out << line;
        }
    };
    std::thread first(writer, "[A] first\n");
    std::thread second(writer, "[B] second\n");
    first.join();
    second.join();
    const std::vector<std::string> lines = buffer.lines();
    // The count of 1000 reveals lost lines, the loop mixed ones.
    ASSERT_EQ(lines.size(), 2U * perThread);
    for (const std::string& line : lines) {
        EXPECT_TRUE(line == "[A] first" || line == "[B] second") << line;
    }
}

} // namespace
