// SPDX-License-Identifier: MIT
// rvc-web's rules, with no socket: what a request's head leads to (a refusal
// with its status, a stream, or an answer once its body is read), and which
// refusal wins where several apply.

#include "WebRoutes.h"

#include "AccessRules.h"
#include "EventHub.h"
#include "MapParser.h"
#include "RobotFleet.h"
#include "TableCases.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace {

namespace http = boost::beast::http;

constexpr int port = 8080;
const std::string token = "0123456789abcdef-token";

// What a head leads to: a status of a refusal, or one of these.
constexpr int streamed = -1;
// Both markers lie outside the range of HTTP statuses, so one int in a row can hold either a
// status or a marker, and the test can tell them apart by comparing.
constexpr int bodyRead = 0;

// One row of the table: the head to build, the rules to put it to and what must come of it. The
// strings may be empty but not null, since head() looks at their first character.
struct HeadCase {
    const char* name;
    const char* method;
    const char* target;
    const char* host;   // empty: none
    const char* origin; // empty: none
    const char* type;   // Content-Type; empty: none
    bool withToken;     // the Authorization the page's token gives
    // Independent of withToken: this picks the rules, withToken only adds the header. A row with
    // withToken false and tokenNeeded true is the client that forgot its token.
    bool tokenNeeded;   // the server has a token
    int outcome;
};

// One robot's rules, with a token and without; the robot itself is never
// asked by decide().
class WebRoutesTable : public testing::TestWithParam<HeadCase> {
protected:
    // Builds the head in memory from a row, field by field, so that decide() can be asked without
    // a parser or a connection.
    WebRoutes::Head head(const HeadCase& check) const {
        WebRoutes::Head made;
        // A row must use a method Beast knows: for another word string_to_verb() gives
        // verb::unknown, which method() rejects with an exception.
        made.method(http::string_to_verb(check.method));
        made.target(check.target);
        // Beast writes HTTP/1.1 as 11.
        made.version(11);
        // The deduced pairs turn the literals of different lengths into const char*, so all three
        // have one type, as a braced list to loop over needs.
        for (const auto& [name, value] :
             {std::pair{"Host", check.host}, std::pair{"Origin", check.origin},
              std::pair{"Content-Type", check.type}}) {
            // A field left out is not the same as a field with an empty value. The NoHost row
            // depends on there being no Host at all.
            if (*value != '\0') {
                made.set(name, value);
            }
        }
        if (check.withToken) {
            made.set(http::field::authorization, "Bearer " + token);
        }
        return made;
    }

    const WebRoutes& routes(bool tokenNeeded) const { return tokenNeeded ? locked : open; }

    // The order of these members matters. The robot is a reference obtained from the fleet, and
    // both sets of routes keep company with the addresses of robot and hub, so fleet and hub must
    // be constructed before the routes and destroyed after them.
    RobotFleet fleet;
    RobotService& robot = fleet.simulate("rvc", MapParser::defaultRoom());
    EventHub hub{4};
    // An empty token means that none is asked for. Both sets share the robot, the hub and the
    // allowed name, so a row's outcome can differ between them only through the token.
    const WebRoutes open{{{&robot, &hub, nullptr}}, AccessRules({"robot.lan"}, port, "")};
    const WebRoutes locked{{{&robot, &hub, nullptr}}, AccessRules({"robot.lan"}, port, token)};
};

// Checks the two parts of a decision together, the refusal and the stream. A stream has no refusal
// and points at the hub, a refusal has no stream, and a head whose body is to be read has neither.
TEST_P(WebRoutesTable, AHeadLeadsToItsRefusalStreamOrAnswer) {
    const HeadCase& check = GetParam();
    // The second argument comes from the address block reserved for documentation and is the same
    // for all rows, so no difference between two rows can be due to it.
    const WebRoutes::Decision decision = routes(check.tokenNeeded).decide(head(check), "192.0.2.1");
    if (check.outcome == streamed) {
        EXPECT_FALSE(decision.refusal);
        EXPECT_EQ(decision.stream, &hub);
    } else if (check.outcome == bodyRead) {
        // The text after << is evaluated only when the expectation fails, that is when there is a
        // refusal. Reading its body outside the macro would dereference an empty optional in the
        // passing case.
        EXPECT_FALSE(decision.refusal) << decision.refusal->body();
        EXPECT_EQ(decision.stream, nullptr);
    } else {
        // An assertion rather than an expectation, because the lines below dereference the
        // refusal.
        ASSERT_TRUE(decision.refusal);
        // The cast is in range: the two markers, 0 and -1, were dealt with above, so only real
        // statuses get here.
        EXPECT_EQ(decision.refusal->result_int(), static_cast<unsigned>(check.outcome))
            << decision.refusal->body();
        EXPECT_EQ(decision.stream, nullptr);
    }
}

// The page's own host and origin on the port of these rules.
constexpr const char* pageHost = "127.0.0.1:8080";
// A browser's Origin has a scheme as well as host and port. A POST without any Origin is accepted
// too, as the CommandWithCharset row shows.
constexpr const char* ownOrigin = "http://127.0.0.1:8080";
// Rows with this origin keep the page's own Host, so their 403 can come only from the origin.
constexpr const char* foreignOrigin = "http://attacker.example";
constexpr const char* json = "application/json";

// Read together, the rows fix an order of checks: host and origin (403), then token (401), then
// path and method (404, 405). So "/nowhere" gives 404 on open rules but 401 on locked ones without
// a token, and a foreign host gives 403 even with the right token. A refusal need not be an error:
// HEAD on /events is answered at once with 200 through the same member, and opens no stream.
INSTANTIATE_TEST_SUITE_P(
    Heads, WebRoutesTable,
    testing::Values(
        HeadCase{"State", "GET", "/api/state", pageHost, "", "", false, false, bodyRead},
        HeadCase{"StateWithAQuery", "GET", "/api/state?x=1", pageHost, "", "", false, false,
                 bodyRead},
        HeadCase{"Events", "GET", "/events", pageHost, "", "", false, false, streamed},
        HeadCase{"EventsHeadAlone", "HEAD", "/events", pageHost, "", "", false, false, 200},
        HeadCase{"Command", "POST", "/api/command", pageHost, ownOrigin, json, false, false,
                 bodyRead},
        HeadCase{"CommandWithCharset", "POST", "/api/command", pageHost, "",
                 "application/json; charset=utf-8", false, false, bodyRead},
        HeadCase{"CommandAsText", "POST", "/api/command", pageHost, "", "text/plain", false, false,
                 415},
        HeadCase{"CommandWithoutType", "POST", "/api/command", pageHost, "", "", false, false, 415},
        HeadCase{"NoSuchPage", "GET", "/nowhere", pageHost, "", "", false, false, 404},
        HeadCase{"WrongMethod", "PUT", "/api/command", pageHost, "", json, false, false, 405},
        HeadCase{"NoHost", "GET", "/api/state", "", "", "", false, false, 403},
        HeadCase{"ForeignHost", "GET", "/api/state", "attacker.example", "", "", false, false, 403},
        HeadCase{"AllowedName", "GET", "/api/state", "robot.lan:8080", "", "", false, false,
                 bodyRead},
        HeadCase{"OtherPort", "GET", "/api/state", "127.0.0.1:1", "", "", false, false, 403},
        HeadCase{"ForeignOrigin", "POST", "/api/command", pageHost, foreignOrigin, json, false,
                 false, 403},
        HeadCase{"TokenMissing", "GET", "/api/state", pageHost, "", "", false, true, 401},
        HeadCase{"TokenMissingForThePage", "GET", "/", pageHost, "", "", false, true, 401},
        HeadCase{"TokenMissingForTheStream", "GET", "/events", pageHost, "", "", false, true, 401},
        HeadCase{"TokenGiven", "GET", "/events", pageHost, "", "", true, true, streamed},
        HeadCase{"LoginIsOpen", "POST", "/login", pageHost, ownOrigin, json, false, true, bodyRead},
        HeadCase{"LoginFormIsOpen", "GET", "/login", pageHost, "", "", false, true, bodyRead},
        // Which refusal wins: a foreign request is refused as foreign, never
        // asked for the token (nor shown the login form).
        HeadCase{"ForeignHostWithoutToken", "GET", "/api/state", "attacker.example", "", "", false,
                 true, 403},
        HeadCase{"ForeignHostWithoutTokenForThePage", "GET", "/", "attacker.example:8080", "", "",
                 false, true, 403},
        HeadCase{"ForeignOriginWithoutToken", "POST", "/api/command", pageHost, foreignOrigin, json,
                 false, true, 403},
        HeadCase{"ForeignOriginWithoutTokenForThePage", "GET", "/", pageHost, foreignOrigin, "",
                 false, true, 403},
        HeadCase{"ForeignHostWithToken", "GET", "/api/state", "attacker.example", "", "", true,
                 true, 403},
        // Without the token, nothing more is told: not even which pages exist.
        HeadCase{"NoSuchPageWithoutToken", "GET", "/nowhere", pageHost, "", "", false, true, 401},
        HeadCase{"WrongMethodWithoutToken", "PUT", "/api/command", pageHost, "", json, false, true,
                 401},
        // A job of rooms, a room's name and the history: the command's rules.
        HeadCase{"CleanRooms", "POST", "/api/clean-rooms", pageHost, ownOrigin, json, false, false,
                 bodyRead},
        HeadCase{"CleanRoomsWithToken", "POST", "/api/clean-rooms", pageHost, "", json, true, true,
                 bodyRead},
        HeadCase{"CleanRoomsWithoutToken", "POST", "/api/clean-rooms", pageHost, "", json, false,
                 true, 401},
        HeadCase{"CleanRoomsFromAForeignPage", "POST", "/api/clean-rooms", pageHost, foreignOrigin,
                 json, true, true, 403},
        HeadCase{"CleanRoomsAsText", "POST", "/api/clean-rooms", pageHost, "", "text/plain", false,
                 false, 415},
        HeadCase{"CleanRoomsAsAForm", "POST", "/api/clean-rooms", pageHost, "",
                 "application/x-www-form-urlencoded", false, false, 415},
        HeadCase{"CleanRoomsByGet", "GET", "/api/clean-rooms", pageHost, "", "", false, false, 405},
        HeadCase{"RoomName", "POST", "/api/room-name", pageHost, ownOrigin, json, false, false,
                 bodyRead},
        HeadCase{"RoomNameWithoutToken", "POST", "/api/room-name", pageHost, "", json, false, true,
                 401},
        HeadCase{"RoomNameFromAForeignPage", "POST", "/api/room-name", pageHost, foreignOrigin,
                 json, true, true, 403},
        HeadCase{"RoomNameWithoutType", "POST", "/api/room-name", pageHost, "", "", false, false,
                 415},
        HeadCase{"History", "GET", "/api/history", pageHost, "", "", false, false, bodyRead},
        HeadCase{"HistoryWithoutToken", "GET", "/api/history", pageHost, "", "", false, true, 401},
        HeadCase{"HistoryFromAForeignHost", "GET", "/api/history", "attacker.example", "", "", true,
                 true, 403}),
    CaseByName());

// A job of rooms waits behind the commands sent to its robot before it, as
// a command does; a room's name and the history wait for nothing.
class WebRoutesLanes : public WebRoutesTable {};

// Compares lanes instead of naming their numbers, since only 0, no waiting, has a fixed meaning
// here.
TEST_F(WebRoutesLanes, AJobOfRoomsTakesItsRobotsLane) {
    const auto laneOf = [this](const char* method, const char* target) {
        // Name and outcome are filled in but not read here. Host and type are the ones the table's
        // accepted commands use, so that a POST is not refused before it gets a lane.
        const HeadCase check{"", method, target, pageHost, "", json, false, false, bodyRead};
        return routes(false).decide(head(check), "192.0.2.1").lane;
    };
    // Must hold for the next line to mean anything: if the command had lane 0, two equal lanes
    // would only show that neither waits.
    EXPECT_NE(laneOf("POST", "/api/command"), 0U);
    EXPECT_EQ(laneOf("POST", "/api/clean-rooms"), laneOf("POST", "/api/command"));
    EXPECT_EQ(laneOf("POST", "/api/room-name"), 0U);
    EXPECT_EQ(laneOf("GET", "/api/history"), 0U);
}

// Looks inside the refusal, which the table does not: a foreign host without a token, asking for
// the page itself, must get a plain 403 and no invitation to log in.
TEST(WebRoutes, AForeignPageRouteIsNotAnsweredWithTheLoginForm) {
    RobotFleet fleet;
    RobotService& robot = fleet.simulate("rvc", MapParser::defaultRoom());
    EventHub hub{1};
    const WebRoutes routes({{&robot, &hub, nullptr}}, AccessRules({}, port, token));
    WebRoutes::Head head;
    head.method(http::verb::get);
    head.target("/");
    head.set(http::field::host, "attacker.example");
    const WebRoutes::Decision decision = routes.decide(head, "192.0.2.1");
    ASSERT_TRUE(decision.refusal);
    EXPECT_EQ(decision.refusal->result(), http::status::forbidden);
    EXPECT_EQ(decision.refusal->body().find("<form"), std::string::npos);
    // Beast's operator[] gives an empty string for a field that is not there, so this checks that
    // no challenge for credentials was sent.
    EXPECT_EQ((*decision.refusal)[http::field::www_authenticate], "");
}

} // namespace
