// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// Which open connection gives way to a new one, so that no crowd of slow or
// silent clients can hold every place. A new connection is admitted while
// its address holds fewer than `perAddress` and all together fewer than
// `total`; beyond either bound it takes the place of the connection (of its
// address, or of all) that has made the least progress, or is refused when
// every one of them is spared. Spared are connections being answered, a
// head whose last part came within `headGrace` (a person on a slow link),
// and a connection answered before that has waited less than `keptGrace`
// for its next request. The least progress is, in this order: a connection
// that has sent nothing, a head that stalled, a body that has not come, and
// last a connection answered before (their places are kept longest); of
// equals, the one that progressed longest ago.
//
// Plain values in and out, time as an argument: any thread.
class ConnectionRoom {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr auto headGrace = std::chrono::seconds(2);
    static constexpr auto keptGrace = std::chrono::seconds(1);

    enum class Stage { silent, head, body, answering };

    // Where one open connection stands.
    struct Standing {
        std::string address;
        Stage stage = Stage::silent;
        bool answeredBefore = false;
        Clock::time_point since; // its last progress: opened, a part, an answer
    };

    struct Verdict {
        bool admit = false;
        std::optional<std::size_t> evict; // an index into the connections held
    };

    ConnectionRoom(std::size_t total, std::size_t perAddress);
    virtual ~ConnectionRoom() = default;

    Verdict place(const std::vector<Standing>& held, const std::string& address,
                  Clock::time_point now) const;

private:
    // The least progressed connection that may be closed, of `address`
    // alone when it is not empty.
    std::optional<std::size_t> leastProgress(const std::vector<Standing>& held,
                                             const std::string& address,
                                             Clock::time_point now) const;

    std::size_t total;
    std::size_t perAddress;
};
