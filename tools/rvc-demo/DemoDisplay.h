#pragma once

#include "RoomPicture.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

// Shows frames of the demo, each a status line, the room and the devices'
// latest report lines, and the demo's messages. Not thread-safe.
//
// Plain, frames follow one another in full and messages go to their stream
// at once. In place (on a terminal), the frames are drawn on the terminal's
// alternate screen, each from the top left corner over the one before, every
// line cleared to its end and the screen below the frame cleared, fitted to
// the window's size asked just before the frame: a room larger than the
// window is cropped around the robot, and lines are cut at the window's edge.
// The messages stay below each frame; they go to their stream too unless
// that stream shows on the same screen. finish() returns to the normal
// screen, where the last frame stays, fitted to the window, with the
// messages below it; the previous contents of the screen are left as they
// were. The cursor is hidden meanwhile.
class DemoDisplay {
public:
    struct Size {
        int columns = 80;
        int rows = 24;
    };
    struct Frame {
        std::string status;
        std::optional<RoomPicture> room;
        std::vector<std::pair<std::string, std::string>> deviceLines;
        std::optional<RoomPicture> ownMap = std::nullopt; // the robot's own, drawn beside the room
    };

    DemoDisplay(std::ostream& out, std::ostream& messages);
    DemoDisplay(std::ostream& out, std::ostream& messages, std::function<Size()> windowSize,
                bool messagesOnScreen);
    ~DemoDisplay();
    DemoDisplay(const DemoDisplay&) = delete;
    DemoDisplay& operator=(const DemoDisplay&) = delete;
    DemoDisplay(DemoDisplay&&) = delete;
    DemoDisplay& operator=(DemoDisplay&&) = delete;

    // Every line of a frame, as shown plain.
    static std::vector<std::string>
    frame(const std::string& status, const std::optional<RoomPicture>& room,
          const std::vector<std::pair<std::string, std::string>>& deviceLines,
          const std::optional<RoomPicture>& ownMap = std::nullopt);
    // The lines of a frame and the messages below it within `size`, leaving
    // the window's last row free for the cursor: the status line and the
    // messages first, then as much of the room as fits and its coverage line
    // (with the robot's own map beside it, or under it where the two do not
    // fit side by side, the rows then shared between them), then the device
    // lines, the legend and the blank lines as room is left.
    static std::vector<std::string> fitted(const Frame& frame,
                                           const std::vector<std::string>& notes, Size size);

    void show(const Frame& shown);
    // The last frame; in place, on the normal screen.
    void finish(const Frame& last);
    // In place, the message appears below the frame at once (the last frame
    // is drawn again) and stays below every later frame.
    void note(const std::string& message);
    // Ends drawing in place without a last frame: back to the normal screen,
    // the cursor shown, the messages kept only on the screen written to their
    // stream. Called by the destructor too.
    void close();
    bool isInPlace() const { return static_cast<bool>(windowSize); }

private:
    void leave();

    std::ostream& out;
    std::ostream& messages;
    std::function<Size()> windowSize; // empty: plain
    bool messagesOnScreen = false;
    bool live = false; // on the alternate screen
    std::vector<std::string> notes;
    std::optional<Frame> lastFrame;
};
