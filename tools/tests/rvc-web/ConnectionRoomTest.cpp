// SPDX-License-Identifier: MIT
// Which connection gives way to a new one, from a table of where the open
// ones stand, with no socket.

#include "ConnectionRoom.h"

#include "TableCases.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Stage = ConnectionRoom::Stage;
using Clock = ConnectionRoom::Clock;

// An hour after the clock's epoch, so that taking a connection's age from it, 9 s at the most in
// the table, still gives a time after the epoch.
const Clock::time_point now = Clock::time_point() + 1h;

// One open connection as a row of the table. Its position in the case's list matters, since the
// verdict names the connection to close by that index.
struct Held {
    const char* address;
    Stage stage;
    // Whether the connection has had an answer already. It counts for more than the stage: in
    // ConnectionsAnsweredBeforeGoLast a body with progress 10 ms ago goes before a silent
    // connection of 9 s that was answered before.
    bool answeredBefore;
    std::chrono::milliseconds ago; // its last progress
};

struct RoomCase {
    const char* name;
    std::vector<Held> held;
    const char* newcomer;
    bool admit;
    // The index in held of the connection that gives way. Empty has two meanings, told apart by
    // admit: with true there was room without closing one, with false the newcomer is refused and
    // the others stay.
    std::optional<std::size_t> evict;
};

// Carries no state of its own; it ties the table's rows to the test. A failing row is printed by
// its name through the operator in TableCases.h.
class ConnectionRoomTable : public testing::TestWithParam<RoomCase> {};

// Bounds of 4 in all and 3 from one address.
TEST_P(ConnectionRoomTable, ANewConnectionTakesThePlaceOfTheLeastProgressed) {
    const RoomCase& check = GetParam();
    std::vector<ConnectionRoom::Standing> held;
    for (const Held& one : check.held) {
        // The table gives ages and the rule wants times, so a larger age becomes an earlier time
        // of last progress. The order of the rows is kept, which the expected index relies on.
        held.push_back({one.address, one.stage, one.answeredBefore, now - one.ago});
    }
    // The verdict is worked out from the list and the time alone, so no socket or waiting is
    // needed. The same fixed time is used for the ages and for the call, which makes limits such
    // as 900 ms against 1100 ms exact.
    const ConnectionRoom::Verdict verdict = ConnectionRoom(4, 3).place(held, check.newcomer, now);
    EXPECT_EQ(verdict.admit, check.admit);
    EXPECT_EQ(verdict.evict, check.evict);
}

// Three addresses are enough to fill all 4 places without one of them reaching its own bound of 3,
// so that a case can test one bound apart from the other.
constexpr auto a = "10.0.0.1";
constexpr auto b = "10.0.0.2";
constexpr auto c = "10.0.0.3";

// Silent connections give way first, then stalled heads, then missing bodies, and within a stage
// the one whose progress is longest ago. So a silent one of 1 s goes before a body of 9 s.
// Answering ones are spared throughout, heads at 1500 ms still are, and one at 3 s is not. In
// AnAddressAtItsBoundGivesWayAmongItsOwn the address a holds 3 places, so the choice is among
// indexes 1 to 3 and falls on 3 s at index 3, though a silent connection of 9 s stands at index 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConnectionRoomTable,
    testing::Values(RoomCase{"RoomLeft", {{a, Stage::silent, false, 9s}}, b, true, std::nullopt},
                    RoomCase{"TheOldestSilentOneGoes",
                             {{a, Stage::silent, false, 1s},
                              {b, Stage::silent, false, 3s},
                              {c, Stage::silent, false, 2s},
                              {a, Stage::silent, false, 4s}},
                             b,
                             true,
                             3},
                    RoomCase{"SilentBeforeAStalledHeadBeforeAMissingBody",
                             {{a, Stage::body, false, 9s},
                              {b, Stage::head, false, 9s},
                              {c, Stage::silent, false, 1s},
                              {a, Stage::body, false, 8s}},
                             b,
                             true,
                             2},
                    RoomCase{"AStalledHeadBeforeAMissingBody",
                             {{a, Stage::body, false, 500ms},
                              {b, Stage::head, false, 3s},
                              {c, Stage::answering, false, 9s},
                              {a, Stage::body, false, 9s}},
                             b,
                             true,
                             1},
                    // A slow body is never safe: the place is not held by sending a head.
                    RoomCase{"AMissingBodyGoes",
                             {{a, Stage::body, false, 100ms},
                              {b, Stage::body, false, 200ms},
                              {c, Stage::answering, false, 9s},
                              {c, Stage::answering, false, 9s}},
                             a,
                             true,
                             1},
                    // A person on a slow link: a head whose last part came just now.
                    RoomCase{"AHeadUnderWayIsSpared",
                             {{a, Stage::head, false, 1500ms},
                              {b, Stage::head, false, 10ms},
                              {c, Stage::answering, false, 9s},
                              {c, Stage::answering, false, 9s}},
                             a,
                             false,
                             std::nullopt},
                    RoomCase{"ConnectionsAnsweredBeforeGoLast",
                             {{a, Stage::silent, true, 4s},
                              {b, Stage::body, false, 10ms},
                              {c, Stage::silent, true, 9s},
                              {c, Stage::answering, false, 9s}},
                             a,
                             true,
                             1},
                    RoomCase{"AKeptConnectionYoungerThanASecondIsSpared",
                             {{a, Stage::silent, true, 900ms},
                              {b, Stage::silent, true, 1100ms},
                              {c, Stage::answering, false, 9s},
                              {c, Stage::answering, false, 9s}},
                             c,
                             true,
                             1},
                    RoomCase{"EverySparedTheNewcomerIsRefused",
                             {{a, Stage::silent, true, 100ms},
                              {b, Stage::answering, false, 9s},
                              {c, Stage::head, false, 1s},
                              {c, Stage::answering, false, 9s}},
                             a,
                             false,
                             std::nullopt},
                    // An address at its bound gives way among its own, however many
                    // places are free and however little the others have done.
                    RoomCase{"AnAddressAtItsBoundGivesWayAmongItsOwn",
                             {{b, Stage::silent, false, 9s},
                              {a, Stage::body, false, 2s},
                              {a, Stage::body, false, 1s},
                              {a, Stage::body, false, 3s}},
                             a,
                             true,
                             3},
                    RoomCase{"AnAddressAtItsBoundWithNoneToSpareIsRefused",
                             {{a, Stage::answering, false, 9s},
                              {a, Stage::answering, false, 9s},
                              {a, Stage::head, false, 0ms}},
                             a,
                             false,
                             std::nullopt},
                    RoomCase{"AnotherAddressComesInBesideOneAtItsBound",
                             {{a, Stage::answering, false, 9s},
                              {a, Stage::answering, false, 9s},
                              {a, Stage::head, false, 0ms}},
                             b,
                             true,
                             std::nullopt}),
    CaseByName());

} // namespace
