// rvc-web's API, page and event streams on a real listening socket, asked by
// real clients (Boost.Beast's, and plain sockets where a client misbehaves).

#include "AccessRules.h"
#include "Eventually.h"
#include "LoginAttempts.h"
#include "RobotJson.h"
#include "RobotNames.h"
#include "RobotStatus.h"
#include "TableCases.h"
#include "WebTestSupport.h"

#include <array>
#include <chrono>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// The longest wait for one expected piece of a stream. It must stay well above the second between
// two moves of the robot, because some tests wait for the next map.
constexpr auto eventWait = 3s;
// The login cases below spell out near misses of this text by hand, one with a different last
// letter and one with its first 16 characters. Change them along with it, or they no longer test a
// near miss.
const std::string token = "0123456789abcdef-token";

// The page's settings when it wants the token.
WebServer::Settings withToken() {
    // Starts from the same loopback settings as the other tests, so the token is the one
    // difference between a page that asks for it and one that doesn't.
    WebServer::Settings settings = RunningPage::loopback();
    settings.token = token;
    return settings;
}

// Fills in the port, which a table can't know because it is settled once the server runs. With
// port 8080, "localhost:{port}" becomes "localhost:8080". Each search starts again from the
// beginning of the text; this ends because the digits put in can't form the mark again.
std::string withPort(std::string text, int port) {
    const std::string mark = "{port}";
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark)) {
        text.replace(at, mark.size(), std::to_string(port));
    }
    return text;
}

// One request without a body and what must come back. The method and path also make the case's
// name, so a pair may stand in the table once.
struct RouteCase {
    const char* method;
    const char* path;
    int status;
    // Compared as a beginning, so that "text/html" also fits "text/html; charset=utf-8".
    const char* type; // how Content-Type starts
    // Looked for anywhere in the answer's body. An empty part is found in any body, so the HEAD
    // case rests on its status and type.
    const char* body; // a part of the body
};

// Each case's name in the test lists.
void PrintTo(const RouteCase& check, std::ostream* out) {
    *out << check.method << ' ' << check.path;
}

class PageRoutes : public testing::TestWithParam<RouteCase> {};

TEST_P(PageRoutes, AnswerWithTheirStatusTypeAndBody) {
    const RouteCase& route = GetParam();
    // A new server and robot for each case, so the expected state is that of a robot which has had
    // no command: docked, off, nothing cleaned.
    RunningPage page;
    const Answer answer = request(page.port(), route.method, route.path);
    EXPECT_EQ(answer.status, route.status);
    // Searching backwards from position 0 can match at the very start and nowhere else, which
    // makes this a test of the beginning. A miss gives npos, which is not 0 either.
    EXPECT_EQ(answer.header("Content-Type").rfind(route.type, 0), 0U)
        << answer.header("Content-Type");
    EXPECT_NE(answer.body.find(route.body), std::string::npos) << answer.body;
    // Checked for errors as well as pages: no answer may be shown inside another site's frame,
    // where a person could be led to click on the robot's buttons unawares.
    EXPECT_EQ(answer.header("X-Frame-Options"), "DENY");
}

// A known path asked with the wrong method gets 405 and the method to use, while an unknown path
// gets 404. The state is compared as one run of text, so a new field or another order of fields in
// that answer must be followed here.
INSTANTIATE_TEST_SUITE_P(
    EveryRoute, PageRoutes,
    testing::Values(RouteCase{"GET", "/", 200, "text/html", "<button"},
                    RouteCase{"GET", "/page.js", 200, "text/javascript", "EventSource"},
                    RouteCase{"GET", "/page.css", 200, "text/css", "button"},
                    RouteCase{
                        "GET", "/api/state", 200, "application/json",
                        R"({"battery":null,"charging":false,"cleaned":0,"dust":false,"failure":"",)"
                        R"("power":"OFF",)"
                        R"("state":"docked","strategy":"wall","suction":0})"},
                    RouteCase{"GET", "/api/map.svg", 200, "image/svg+xml", "<svg"},
                    RouteCase{"HEAD", "/api/state", 200, "application/json", ""},
                    RouteCase{"GET", "/nowhere", 404, "application/json", "\"error\""},
                    RouteCase{"GET", "/api/command", 405, "application/json", "use POST"},
                    RouteCase{"POST", "/api/state", 405, "application/json", "use GET"},
                    RouteCase{"PUT", "/api/command", 405, "application/json", "\"error\""},
                    RouteCase{"DELETE", "/", 405, "application/json", "\"error\""},
                    RouteCase{"GET", "/login", 200, "text/html", "<form id=\"login\""},
                    RouteCase{"GET", "/api/history", 200, "application/json", "["},
                    RouteCase{"GET", "/api/clean-rooms", 405, "application/json", "use POST"},
                    RouteCase{"GET", "/api/room-name", 405, "application/json", "use POST"},
                    RouteCase{"POST", "/api/history", 405, "application/json", "use GET"}),
    [](const testing::TestParamInfo<RouteCase>& info) {
        // GoogleTest allows letters, digits and underscores in a case's name and wants each name
        // once. The method stays as it is and other characters of the path turn into underscores:
        // GET with "/api/map.svg" gives GET_api_map_svg. The method in front keeps GET_api_state
        // and HEAD_api_state apart. Two paths that differ in their punctuation alone would
        // collide.
        std::string name = info.param.method;
        for (const char* c = info.param.path; *c != '\0'; ++c) {
            const bool plain = (*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9');
            name += plain ? *c : '_';
        }
        return name;
    });

// HTTP asks a 405 answer to list the allowed methods in its Allow header. What can be read with
// GET can be asked with HEAD too, so both are named there; a command takes POST alone.
TEST(PageRoutes, AWrongMethodIsToldTheOneAllowed) {
    RunningPage page;
    EXPECT_EQ(request(page.port(), "POST", "/api/map.svg").header("Allow"), "GET, HEAD");
    EXPECT_EQ(request(page.port(), "GET", "/api/command").header("Allow"), "POST");
}

// The steps share one robot and build on each other, so their order matters. The robot is docked
// until the first start, and idle rather than docked after the stop because it has moved away. It
// says docked again after carry_to_dock.
TEST(PageCommands, EachWordIsAnsweredWithTheStateThatFollows) {
    RunningPage page;
    // A wall robot has no way home, and the answer says so; away from where
    // it was set down it is idle when stopped, on or off, until it is carried
    // back there.
    const std::string noWayHome = "\"notice\":\"return_to_base: a wall robot keeps no map";
    // Each row holds the word sent, the state that must follow, and a further part of the answer;
    // an empty part asks for nothing more.
    const std::vector<std::array<std::string, 3>> steps = {
        {"start", "cleaning", ""},
        {"pause", "paused", ""},
        {"start", "cleaning", ""},
        {"stop", "idle", ""},
        {"return_to_base", "idle", noWayHome},
        {"power_on", "idle", ""},
        {"power_off", "idle", "\"power\":\"OFF\""},
        {"carry_to_dock", "docked", "\"power\":\"OFF\""}};
    for (const auto& [word, state, also] : steps) {
        // The answer must already hold the new state, not the one before the command, so there is
        // no waiting between the steps.
        const Answer answer = command(page.port(), word);
        EXPECT_EQ(answer.status, 200) << word;
        EXPECT_NE(answer.body.find("\"state\":\"" + state + "\""), std::string::npos)
            << word << ": " << answer.body;
        EXPECT_NE(answer.body.find(also), std::string::npos) << word << ": " << answer.body;
        // Both sides are truth values: the answer lacks a notice exactly when the step expects
        // none. For start both are true; for return_to_base both are false. A notice left over
        // from an earlier step would fail here at the next one.
        EXPECT_EQ(answer.body.find("notice") == std::string::npos, also != noWayHome)
            << word << ": " << answer.body;
    }
}

struct RefusedCommand {
    const char* name;
    // The Content-Type to send; empty means that the header is left out.
    const char* type;
    std::string body;
    int status;
};

class PageRefusals : public testing::TestWithParam<RefusedCommand> {};

TEST_P(PageRefusals, AnswerWithAJsonErrorAndChangeNothing) {
    const RefusedCommand& refused = GetParam();
    RunningPage page;
    std::multimap<std::string, std::string> headers;
    // Adding the header with an empty value would be another request than one without it, and
    // NoType is about the latter.
    if (*refused.type != '\0') {
        headers.emplace("Content-Type", refused.type);
    }
    const Answer answer = request(page.port(), "POST", "/api/command", headers, refused.body);
    EXPECT_EQ(answer.status, refused.status);
    EXPECT_EQ(answer.header("Content-Type"), "application/json");
    // The body must begin as an error object, whatever words follow. A client can then read a
    // refusal in the same way for each of these causes.
    EXPECT_EQ(answer.body.rfind("{\"error\":\"", 0), 0U) << answer.body;
    // Asks the robot itself and not the server, so a command that was refused in the answer but
    // carried out all the same is caught. A docked robot at rest is off, and a start would change
    // both values.
    const RobotStatus status = page.robot().status();
    EXPECT_EQ(status.activity, RobotStatus::Activity::docked);
    EXPECT_FALSE(status.on);
}

// Unreadable or unknown commands get 400, too large a body 413, and any type but JSON 415. A form
// on another site can send plain text or form data without the browser asking the server first, so
// the type alone must rule these out. NulAfterTheObject gives its length, 19 bytes of object, the
// NUL and 7 more, 27 in all; without the number the text would end at the NUL and be a good
// command.
INSTANTIATE_TEST_SUITE_P(
    BadRequests, PageRefusals,
    testing::Values(
        RefusedCommand{"BrokenJson", "application/json", "{\"command\":", 400},
        RefusedCommand{"NotAnObject", "application/json", "[\"start\"]", 400},
        RefusedCommand{"NoCommand", "application/json", "{\"word\":\"start\"}", 400},
        RefusedCommand{"NotAString", "application/json", "{\"command\":1}", 400},
        RefusedCommand{"UnknownWord", "application/json", "{\"command\":\"fly\"}", 400},
        RefusedCommand{"WordInCapitals", "application/json", "{\"command\":\"START\"}", 400},
        RefusedCommand{"BodyOver1KiB", "application/json",
                       "{\"command\":\"start\",\"pad\":\"" + std::string(1024, 'x') + "\"}", 413},
        // Another reader would take these otherwise than this one.
        RefusedCommand{"NulAfterTheObject", "application/json",
                       std::string("{\"command\":\"start\"}\0garbage", 27), 400},
        RefusedCommand{"ByteOrderMark", "application/json", "\xEF\xBB\xBF{\"command\":\"start\"}",
                       400},
        RefusedCommand{"DuplicateKey", "application/json",
                       "{\"command\":\"stop\",\"command\":\"start\"}", 400},
        RefusedCommand{"PlainText", "text/plain", "{\"command\":\"start\"}", 415},
        RefusedCommand{"HtmlForm", "application/x-www-form-urlencoded", "command=start", 415},
        RefusedCommand{"NoType", "", "{\"command\":\"start\"}", 415}),
    CaseByName());

// One body sent to one of the two job paths, with the refusal that must follow. The status tells
// the kinds apart: 400 for a body that can't be used, 404 for a room that isn't there, 409 for a
// job this robot can't do.
struct RefusedJob {
    const char* name;
    const char* path;
    std::string body;
    int status;
    // Searched in the raw JSON of the answer, so quotes within the words must be written here as
    // JSON escapes them. Empty accepts any wording.
    const char* says; // a part of the error's words
};

class PageJobRefusals : public testing::TestWithParam<RefusedJob> {};

// A job of rooms or a room's new name the robot cannot take: the error in
// words where it was sent, nothing started, nothing renamed.
TEST_P(PageJobRefusals, AnswerWithTheirErrorInWordsAndChangeNothing) {
    const RefusedJob& refused = GetParam();
    RunningPage page;
    const Answer answer = request(page.port(), "POST", refused.path,
                                  {{"Content-Type", "application/json"}}, refused.body);
    EXPECT_EQ(answer.status, refused.status) << answer.body;
    EXPECT_EQ(answer.body.rfind("{\"error\":\"", 0), 0U) << answer.body;
    EXPECT_NE(answer.body.find(refused.says), std::string::npos) << answer.body;
    // Looks past the answer at the robot: no run begun, and no rooms kept as a job that a later
    // start might take up.
    const RobotStatus status = page.robot().status();
    EXPECT_EQ(status.activity, RobotStatus::Activity::docked);
    EXPECT_FALSE(status.on);
    EXPECT_TRUE(status.jobRooms.empty());
}

// The backslashes are meant to reach the text: the error is itself a JSON string, so its inner
// quotes arrive as a backslash and a quote. The test searches the body without parsing it.
const char* const wantsIds = "the body wants {\\\"rooms\\\": [ID, ...]}";
const char* const wantsName = "the body wants {\\\"id\\\": ID, \\\"name\\\": NAME}";

// IdBeyondInt is 2 to the power of 32 plus 1, which cut down to 32 bits would pass for room 1.
// Names are limited to 60 bytes, so 61 is the first length too long. A bad name gets 400 even
// though this wall robot has no rooms, and a good one gets 404, so the name is judged before the
// room is looked up.
INSTANTIATE_TEST_SUITE_P(
    BadJobs, PageJobRefusals,
    testing::Values(
        RefusedJob{"BrokenJson", "/api/clean-rooms", "{\"rooms\":[1", 400, wantsIds},
        RefusedJob{"NoList", "/api/clean-rooms", "{\"room\":[1]}", 400, wantsIds},
        RefusedJob{"ListNotAList", "/api/clean-rooms", "{\"rooms\":1}", 400, wantsIds},
        RefusedJob{"IdAsText", "/api/clean-rooms", "{\"rooms\":[\"1\"]}", 400, wantsIds},
        RefusedJob{"IdWithAFraction", "/api/clean-rooms", "{\"rooms\":[1.5]}", 400, wantsIds},
        RefusedJob{"IdZero", "/api/clean-rooms", "{\"rooms\":[0]}", 400, wantsIds},
        RefusedJob{"IdNegative", "/api/clean-rooms", "{\"rooms\":[-1]}", 400, wantsIds},
        RefusedJob{"IdBeyondInt", "/api/clean-rooms", "{\"rooms\":[4294967297]}", 400, wantsIds},
        RefusedJob{"IdTwice", "/api/clean-rooms", "{\"rooms\":[2,1,2]}", 400, wantsIds},
        RefusedJob{"TooManyIds", "/api/clean-rooms",
                   "{\"rooms\":[" +
                       [] {
                           // Builds "1,2,3" and so on up to 65. Starting with the first id keeps
                           // the commas between the numbers. The ids are all different and
                           // positive, so the list can't be refused for a repeated or a bad id
                           // instead of its length.
                           std::string ids = "1";
                           for (int id = 2; id <= 65; ++id) {
                               ids += "," + std::to_string(id);
                           }
                           return ids;
                       }() +
                       "]}",
                   400, wantsIds},
        RefusedJob{"DuplicateKey", "/api/clean-rooms", "{\"rooms\":[],\"rooms\":[1]}", 400,
                   wantsIds},
        // The robot's own refusal: a wall robot has no rooms.
        RefusedJob{"RoomsOfAWallRobot", "/api/clean-rooms", "{\"rooms\":[1]}", 409, ""},
        RefusedJob{"NameBrokenJson", "/api/room-name", "{\"id\":1,", 400, wantsName},
        RefusedJob{"NameWithoutId", "/api/room-name", "{\"name\":\"Hall\"}", 400, wantsName},
        RefusedJob{"NameIdAsText", "/api/room-name", "{\"id\":\"1\",\"name\":\"Hall\"}", 400,
                   wantsName},
        RefusedJob{"NameNotText", "/api/room-name", "{\"id\":1,\"name\":7}", 400, wantsName},
        RefusedJob{"NameEmpty", "/api/room-name", "{\"id\":1,\"name\":\"  \"}", 400,
                   "a room's name is 1 to 60 bytes"},
        RefusedJob{"NameWithAControlCharacter", "/api/room-name",
                   "{\"id\":1,\"name\":\"Ha\\u0007ll\"}", 400, "without control characters"},
        RefusedJob{"NameTooLong", "/api/room-name",
                   "{\"id\":1,\"name\":\"" + std::string(61, 'x') + "\"}", 400,
                   "a room's name is 1 to 60 bytes"},
        RefusedJob{"NameOfNoRoom", "/api/room-name", "{\"id\":1,\"name\":\"Hall\"}", 404,
                   "this robot's map has no room 1"}),
    CaseByName());

// Media types are compared without regard to case, and a parameter such as the charset may follow.
// A strict comparison of the whole header would turn away well-behaved clients.
TEST(PageRefusals, AJsonTypeWithACharsetIsAccepted) {
    RunningPage page;
    const Answer answer = request(page.port(), "POST", "/api/command",
                                  {{"Content-Type", "Application/JSON; charset=utf-8"}},
                                  "{\"command\":\"power_on\"}");
    EXPECT_EQ(answer.status, 200) << answer.body;
}

// One request as a browser might send it, described by the two headers that tell where it was
// meant to go and which site it came from.
struct HeaderCase {
    const char* name;
    const char* host;   // with {port}; empty: the client's own
    const char* origin; // empty: none
    const char* word;   // a command, or empty for GET /api/state
    int status;
};

class PageHeaders : public testing::TestWithParam<HeaderCase> {};

TEST_P(PageHeaders, AForeignHostOrOriginIsRefused) {
    const HeaderCase& check = GetParam();
    WebServer::Settings settings = RunningPage::loopback();
    // The extra name has to be in the settings before the page is made from them. The cases with
    // robot.lan pass because of this line; the loopback names need no entry.
    settings.hostNames.emplace_back("robot.lan");
    RunningPage page(settings);
    std::multimap<std::string, std::string> headers;
    if (*check.host != '\0') {
        headers.emplace("Host", withPort(check.host, page.port()));
    }
    if (*check.origin != '\0') {
        headers.emplace("Origin", withPort(check.origin, page.port()));
    }
    Answer answer;
    // Reading is tested along with commanding, since another site must not learn the robot's state
    // either.
    if (*check.word == '\0') {
        answer = request(page.port(), "GET", "/api/state", headers);
    } else {
        headers.emplace("Content-Type", "application/json");
        answer = request(page.port(), "POST", "/api/command", headers,
                         std::string("{\"command\":\"") + check.word + "\"}");
    }
    EXPECT_EQ(answer.status, check.status) << answer.body;
    // A start turns the robot on, so this flag shows whether the command was carried out. It must
    // be so exactly when a command was sent and accepted: true for OwnOrigin, false for
    // ForeignHostCommand with its 403, and false for Localhost, which is accepted but only reads.
    const bool moved = page.robot().status().on;
    EXPECT_EQ(moved, check.status == 200 && *check.word != '\0');
}

// With DNS rebinding a foreign name is made to lead to this machine, but the browser still sends
// that name as the Host, so it is refused whatever address it reached. An origin is scheme, host
// and port together, which is why the https one fails with the right host and port. Browsers send
// "null" for pages without an origin of their own, such as sandboxed frames. Host names ignore
// case.
INSTANTIATE_TEST_SUITE_P(
    DnsRebindingAndOtherSites, PageHeaders,
    testing::Values(HeaderCase{"ForeignHost", "attacker.example:{port}", "", "", 403},
                    HeaderCase{"ForeignHostCommand", "attacker.example:{port}", "", "start", 403},
                    HeaderCase{"OtherPort", "127.0.0.1:1", "", "", 403},
                    // What a browser sends for the scheme's default port.
                    HeaderCase{"NoPort", "127.0.0.1", "", "", 200},
                    HeaderCase{"LocalhostWithoutPort", "localhost", "", "", 200},
                    HeaderCase{"AllowedNameWithoutPort", "robot.lan", "", "", 200},
                    HeaderCase{"Ipv6LiteralWithoutPort", "[::1]", "", "", 200},
                    HeaderCase{"LocalhostOtherPort", "localhost:1", "", "", 403},
                    HeaderCase{"ForeignHostWithoutPortCommand", "attacker.example", "", "start",
                               403},
                    HeaderCase{"ForeignHostWithoutPort", "attacker.example", "", "", 403},
                    HeaderCase{"Localhost", "localhost:{port}", "", "", 200},
                    HeaderCase{"AllowedName", "robot.lan:{port}", "", "", 200},
                    HeaderCase{"AllowedNameInCapitals", "ROBOT.LAN:{port}", "", "", 200},
                    HeaderCase{"Ipv6Literal", "[::1]:{port}", "", "", 200},
                    HeaderCase{"ForeignOrigin", "", "http://attacker.example", "start", 403},
                    HeaderCase{"NullOrigin", "", "null", "start", 403},
                    HeaderCase{"HttpsOrigin", "", "https://127.0.0.1:{port}", "start", 403},
                    HeaderCase{"ForeignOriginGet", "", "http://attacker.example", "", 403},
                    HeaderCase{"OwnOrigin", "", "http://127.0.0.1:{port}", "start", 200}),
    CaseByName());

// One GET to a server that wants the token, with what the client brings along. The texts are
// strings, not plain pointers, because many are put together with the token.
struct TokenCase {
    const char* name;
    std::string path;
    std::string authorization; // empty: none
    std::string cookie;        // empty: none
    int status;
};

class PageToken : public testing::TestWithParam<TokenCase> {};

TEST_P(PageToken, EveryRequestNeedsIt) {
    const TokenCase& check = GetParam();
    RunningPage page(withToken());
    std::multimap<std::string, std::string> headers;
    if (!check.authorization.empty()) {
        headers.emplace("Authorization", check.authorization);
    }
    if (!check.cookie.empty()) {
        // The cookie's name includes the server's port, so it can be completed only now that the
        // page runs.
        headers.emplace("Cookie", withPort(check.cookie, page.port()));
    }
    const Answer answer = request(page.port(), "GET", check.path, headers);
    EXPECT_EQ(answer.status, check.status) << answer.body;
    if (check.status == 401) {
        // HTTP requires a 401 answer to name the scheme by which a client can identify itself.
        EXPECT_EQ(answer.header("WWW-Authenticate"), "Bearer");
        // A person's page asks with a form; a program gets the error.
        const std::string starts = check.path == "/" ? "<!DOCTYPE html>" : "{\"error\":";
        EXPECT_EQ(answer.body.rfind(starts, 0), 0U) << answer.body;
    }
}

// The scheme's name may be in any case, but the token must match in full: ten characters of it or
// one too many are refused. A missing page gives 401 and not 404, so a caller without the token
// doesn't learn which paths exist. The login form and its style must open without the token, since
// a person has nothing to show before logging in.
INSTANTIATE_TEST_SUITE_P(
    BearerAndCookie, PageToken,
    testing::Values(
        TokenCase{"None", "/api/state", "", "", 401}, TokenCase{"NoneForThePage", "/", "", "", 401},
        TokenCase{"NoneForTheStream", "/events", "", "", 401},
        TokenCase{"NoneForAMissingPage", "/nowhere", "", "", 401},
        TokenCase{"NoneForTheHistory", "/api/history", "", "", 401},
        TokenCase{"BearerForTheHistory", "/api/history", "Bearer " + token, "", 200},
        TokenCase{"Bearer", "/api/state", "Bearer " + token, "", 200},
        TokenCase{"WrongBearer", "/api/state", "Bearer " + std::string(token.size(), 'x'), "", 401},
        TokenCase{"BearerPrefix", "/api/state", "Bearer " + token.substr(0, 10), "", 401},
        TokenCase{"BearerLonger", "/api/state", "Bearer " + token + "x", "", 401},
        TokenCase{"BasicScheme", "/api/state", "Basic " + token, "", 401},
        TokenCase{"BearerInLowerCase", "/api/state", "bearer " + token, "", 200},
        TokenCase{"BearerInCapitals", "/api/state", "BEARER " + token, "", 200},
        TokenCase{"Cookie", "/api/state", "", "theme=dark; rvc_token_{port}=" + token, 200},
        TokenCase{"WrongCookie", "/api/state", "", "rvc_token_{port}=no", 401},
        // Cookies are kept per host: another program's on this host.
        TokenCase{"CookieOfAnotherPort", "/api/state", "", "rvc_token_1=" + token, 401},
        TokenCase{"TokenInTheAddress", "/api/state?token=" + token, "", "", 401},
        TokenCase{"LoginFormWithout", "/login", "", "", 200},
        TokenCase{"LoginStyleWithout", "/login.css", "", "", 200},
        TokenCase{"PageStyleWithout", "/page.css", "", "", 401}),
    CaseByName());

// A case that is a text sent: a body, or what a client sends at all.
struct TextCase {
    const char* name;
    std::string text;
};

class PageLogin : public testing::TestWithParam<TextCase> {};

// The bodies here are a wrong token or no readable token at all, and they share one outcome.
// Broken JSON sent as a command gets 400; sent as a login it gets 401.
TEST_P(PageLogin, AWrongTokenSetsNoCookie) {
    RunningPage page(withToken());
    const Answer login = request(page.port(), "POST", "/login",
                                 {{"Content-Type", "application/json"}}, GetParam().text);
    EXPECT_EQ(login.status, 401) << login.body;
    // An absent header reads as empty text here. A cookie sent along with a refusal would still be
    // stored by the browser.
    EXPECT_EQ(login.header("Set-Cookie"), "");
}

// Two cases contain the right token and must fail all the same. DuplicateKey has it as the second
// of two values, which a reader that lets the last one win would accept, and NotJson has it in the
// form of a plain HTML form's field.
INSTANTIATE_TEST_SUITE_P(
    Refused, PageLogin,
    testing::Values(TextCase{"Wrong", R"({"token":"0123456789abcdef-tokex"})"},
                    TextCase{"Prefix", R"({"token":"0123456789abcdef"})"},
                    TextCase{"NotAString", R"({"token":1})"}, TextCase{"Empty", ""},
                    TextCase{"DuplicateKey", R"({"token":"x","token":")" + token + R"("})"},
                    TextCase{"NotJson", "token=" + token}),
    CaseByName());

// Follows a person's way in: the form, the login, then the page with nothing but the cookie.
TEST(PageToken, LoginSetsAStrictHttpOnlyCookieThatOpensThePage) {
    RunningPage page(withToken());
    const Answer form = request(page.port(), "GET", "/login");
    EXPECT_NE(form.body.find("<form id=\"login\""), std::string::npos) << form.body;
    // In a body, never in the address (nor in the browser's history).
    const Answer login =
        request(page.port(), "POST", "/login", {{"Content-Type", "application/json"}},
                R"({"token":")" + token + R"("})");
    // Without a good answer there is no cookie to look at, so the test stops here.
    ASSERT_EQ(login.status, 200) << login.body;
    const std::string cookie = login.header("Set-Cookie");
    // Browsers keep cookies for a host without regard to the port. With the port in the name, two
    // servers on one host don't overwrite each other's cookie.
    EXPECT_EQ(cookie.rfind("rvc_token_" + std::to_string(page.port()) + "=", 0), 0U) << cookie;
    // HttpOnly keeps the token out of reach of scripts, and on the next line SameSite=Strict keeps
    // the browser from sending it with requests that another site starts.
    EXPECT_NE(cookie.find("HttpOnly"), std::string::npos) << cookie;
    EXPECT_NE(cookie.find("SameSite=Strict"), std::string::npos) << cookie;
    // Sends back the name and value up to the first semicolon, as a browser does. What follows are
    // instructions to the browser and no part of the cookie it returns.
    const Answer opened =
        request(page.port(), "GET", "/", {{"Cookie", cookie.substr(0, cookie.find(';'))}});
    EXPECT_EQ(opened.status, 200);
}

TEST(PageToken, LoginTriesAreBoundedForEachAddress) {
    RunningPage page(withToken());
    const auto login = [&](const std::string& tried) {
        return request(page.port(), "POST", "/login", {{"Content-Type", "application/json"}},
                       R"({"token":")" + tried + R"("})");
    };
    // Uses up the tries an address has at once. An address earns one back each second, so this
    // loop and the login after it have to be done within that second for the refusal to be seen.
    for (std::size_t i = 0; i < LoginAttempts::burst; ++i) {
        EXPECT_EQ(login("wrong-token-0123456789").status, 401) << i;
    }
    // The right token now, and still refused: the bound counts the tries, whatever they bring.
    // Otherwise guessing on past the bound would still find the token.
    const Answer refused = login(token);
    EXPECT_EQ(refused.status, 429) << refused.body;
    EXPECT_EQ(refused.header("Set-Cookie"), "");
    // In seconds, matching the one try a second that an address gets back.
    EXPECT_EQ(refused.header("Retry-After"), "1");
    // Another address logs in meanwhile.
    const std::string body = R"({"token":")" + token + R"("})";
    EventStream other(page.port(),
                      "POST /login HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(page.port()) +
                          "\r\nContent-Type: application/json\r\nContent-Length: " +
                          std::to_string(body.size()) + "\r\n\r\n" + body,
                      0, "127.0.0.2");
    EXPECT_EQ(other.status(eventWait), 200) << other.received();
    EXPECT_NE(other.waitFor("Set-Cookie: rvc_token_", eventWait), std::string::npos);
}

// Host and token are separate conditions, and one doesn't make up for the other. The answer is 403
// and not 401, because sending the token again wouldn't help.
TEST(PageToken, AForeignHostIsRefusedEvenWithTheToken) {
    RunningPage page(withToken());
    const Answer answer = request(page.port(), "GET", "/api/state",
                                  {{"Host", "attacker.example:" + std::to_string(page.port())},
                                   {"Authorization", "Bearer " + token}});
    EXPECT_EQ(answer.status, 403);
}

TEST(PageEvents, AStreamStartsWithStateAndMapAndFollowsACommand) {
    RunningPage page;
    EventStream stream(page.port());
    // Nothing below can arrive on a refused stream, so the test ends here instead of sitting
    // through each wait.
    ASSERT_EQ(stream.status(eventWait), 200);
    EXPECT_NE(stream.waitFor("Content-Type: text/event-stream", eventWait), std::string::npos);
    ASSERT_NE(stream.waitFor("event: state\ndata: {", eventWait), std::string::npos);
    EXPECT_NE(stream.waitFor("\"state\":\"docked\"", eventWait), std::string::npos);
    // Where the first map stands in all that was received. Later searches start from here: the
    // floor event has to come after this map, and the search for the next map starts one character
    // further on, so that it can't find the same one again.
    const std::size_t firstMap = stream.waitFor("event: map\ndata: <svg", eventWait);
    ASSERT_NE(firstMap, std::string::npos);
    // The page says how much is cleaned itself, from the same picture: the
    // built-in room's 84 cells of floor, 30 cm a side.
    EXPECT_EQ(stream.received().find(" free cells ", firstMap), std::string::npos);
    // The 84 cells are squares of 0.3 m, so the floor is 84 times 0.09, which is 7.56 square
    // metres. The line break stands in a literal of its own, because a raw string would show the
    // backslash and the n as they are.
    EXPECT_NE(stream.waitFor(R"(event: floor)"
                             "\n"
                             R"(data: {"cleaned":0,"cleaned_m2":0.0,"floor_m2":7.56})",
                             eventWait, firstMap),
              std::string::npos);

    // Sent on another connection while the stream stays open, so the new state has to be pushed to
    // a viewer who asked for nothing more.
    ASSERT_EQ(command(page.port(), "start").status, 200);
    EXPECT_NE(stream.waitFor("\"state\":\"cleaning\"", eventWait), std::string::npos);
    // The robot moves every second; the room changes with it.
    EXPECT_NE(stream.waitFor("event: map", eventWait, firstMap + 1), std::string::npos);
}

// What follows "instance":" up to its closing quote.
std::string instanceOf(EventStream& stream) {
    const std::string mark = "event: hello\ndata: {\"instance\":\"";
    // Marks the start of the event; the value begins one mark's length later. The mark has 32
    // characters, so if it is found at 100 and the closing quote at 136, the value is the 4
    // characters from 132.
    const std::size_t at = stream.waitFor(mark, eventWait);
    const std::size_t end = stream.waitFor("\"}", eventWait, at);
    // Gives empty text when either end didn't arrive in time. The caller must check for that,
    // since two empty texts would otherwise be compared as if they were names.
    if (at == std::string::npos || end == std::string::npos) {
        return {};
    }
    return stream.received().substr(at + mark.size(), end - at - mark.size());
}

TEST(PageEvents, AStreamNamesTheRunOfTheProgramAndTheRobotsCleaningTime) {
    std::string first;
    {
        // The inner block ends the first page and its stream before the second page is made, as
        // when the program is stopped and started again.
        RunningPage page;
        EventStream stream(page.port());
        first = instanceOf(stream);
        EXPECT_NE(stream.waitFor(R"(event: run)"
                                 "\n"
                                 R"(data: {"cleaning_seconds":null,"last_run_seconds":null})",
                                 eventWait),
                  std::string::npos);
        // A new run is told at once with 0 seconds, which sets it apart from null, the sign for no
        // run.
        ASSERT_EQ(command(page.port(), "start").status, 200);
        EXPECT_NE(
            stream.waitFor(R"(data: {"cleaning_seconds":0,"last_run_seconds":null})", eventWait),
            std::string::npos);
        // Stopping moves the time from the current run to the last one. The text searched for ends
        // before the number, because how long the run lasted depends on the machine's speed.
        ASSERT_EQ(command(page.port(), "stop").status, 200);
        EXPECT_NE(
            stream.waitFor(R"(data: {"cleaning_seconds":null,"last_run_seconds":)", eventWait),
            std::string::npos);
    }
    RunningPage again;
    EventStream stream(again.port());
    const std::string second = instanceOf(stream);
    EXPECT_FALSE(first.empty());
    EXPECT_FALSE(second.empty());
    // A different name is how a page that connects again can tell that it is talking to a new run
    // of the program.
    EXPECT_NE(first, second);
}

TEST(PageEvents, AHeadRequestForTheStreamGetsItsHeadAlone) {
    RunningPage page;
    EventStream head(
        page.port(),
        "HEAD /events HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(page.port()) + "\r\n\r\n", 0);
    EXPECT_EQ(head.status(eventWait), 200);
    EXPECT_NE(head.waitFor("Content-Type: text/event-stream", eventWait), std::string::npos);
    // The check for events below is sound only after the close, when nothing more can arrive. The
    // close itself matters too: a stream for GET stays open, but an answer to HEAD is finished
    // with its headers.
    EXPECT_TRUE(head.waitForClose(eventWait));
    EXPECT_EQ(head.received().find("event:"), std::string::npos) << head.received();
    // Such a request must not take one of the limited places for viewers.
    EXPECT_EQ(page.hub().openStreams(), 0U);
}

TEST(PageEvents, WithTheMapStrategyTheStateNamesItAndTheRobotsOwnMapFollowsTheRoom) {
    // The map strategy is chosen here because the pages made without it report "wall", and these
    // events are about the map that a robot draws for itself.
    RunningPage page(RunningPage::loopback(), 1, RobotDrive{StrategyChoice::Strategy::map});
    EXPECT_NE(request(page.port(), "GET", "/api/state").body.find(R"("strategy":"map")"),
              std::string::npos);
    EventStream stream(page.port());
    ASSERT_EQ(stream.status(eventWait), 200);
    // Kept as the starting point for what follows, so that the floor event and the next drawing
    // are new ones and not those sent when the stream opened.
    const std::size_t firstOwnMap = stream.waitFor("event: own-map\ndata: <svg", eventWait);
    ASSERT_NE(firstOwnMap, std::string::npos);
    ASSERT_EQ(command(page.port(), "start").status, 200);
    EXPECT_NE(stream.waitFor("event: own-floor\ndata: {\"cleaned\":", eventWait, firstOwnMap),
              std::string::npos);
    // The robot learns more of the room as it moves.
    EXPECT_NE(stream.waitFor("event: own-map", eventWait, firstOwnMap + 1), std::string::npos);
}

// A map robot's rooms as a person uses them: found while it cleans, one
// picked and cleaned as a job that replaces the one under way, renamed, and
// the new name where the page reads it; the robot's history as JSON.
TEST(PageJobs, APickedRoomIsCleanedAndARenamedRoomIsCalledSo) {
    // Needs a robot that keeps a map; a wall robot has no rooms and answers such a job with 409.
    RunningPage page(RunningPage::loopback(), 1, RobotDrive{StrategyChoice::Strategy::map});
    ASSERT_EQ(command(page.port(), "start").status, 200);
    // Rooms turn up while the robot moves, so the status is asked again and again for up to 10
    // seconds. The next line reads the first room and would have none to read if this had failed,
    // hence the assertion that ends the test.
    ASSERT_TRUE(eventually([&] { return !page.robot().status().rooms.empty(); }, 10s));
    // Taken from the robot and not assumed, as the numbering of the rooms is the robot's affair.
    const int id = page.robot().status().rooms.front().id;
    const std::multimap<std::string, std::string> json{{"Content-Type", "application/json"}};
    const Answer picked = request(page.port(), "POST", "/api/clean-rooms", json,
                                  "{\"rooms\":[" + std::to_string(id) + "]}");
    ASSERT_EQ(picked.status, 200) << picked.body;
    // The closing bracket right after the id shows that the job holds this room and no other.
    EXPECT_NE(picked.body.find(R"("job":{"resumable":false,"rooms":[)" + std::to_string(id) + "]"),
              std::string::npos)
        << picked.body;
    // The new job takes the place of the one for the whole floor, which was still under way; the
    // two are not joined.
    EXPECT_EQ(page.robot().status().jobRooms, std::vector<int>{id});
    // The spaces around the name are there to be removed: "  Kitchen " must come back as
    // "Kitchen".
    const Answer renamed = request(page.port(), "POST", "/api/room-name", json,
                                   "{\"id\":" + std::to_string(id) + ",\"name\":\"  Kitchen \"}");
    ASSERT_EQ(renamed.status, 200) << renamed.body;
    EXPECT_NE(renamed.body.find(R"("name":"Kitchen")"), std::string::npos) << renamed.body;
    // The own map names it so too, once it is drawn again.
    EventStream stream(page.port());
    // The name together with the end of its SVG text element, so it is matched up to its last
    // character and a trailing space would fail.
    EXPECT_NE(stream.waitFor(">Kitchen</text>", eventWait), std::string::npos);
    // The whole floor's job, which the picked room's replaced, is in the history.
    const Answer history = request(page.port(), "GET", "/api/history");
    ASSERT_EQ(history.status, 200);
    const auto jobs = nlohmann::json::parse(history.body);
    // Two jobs were begun but one entry is expected: the picked room's job is still running, and a
    // job enters the history when it ends. The first one was cut short by the second, so its
    // ending is "stopped".
    ASSERT_EQ(jobs.size(), 1U) << jobs;
    EXPECT_EQ(jobs[0]["ending"], "stopped") << jobs;
    // The page must pass on the history exactly as RobotJson writes it for the robot's own
    // records.
    EXPECT_EQ(history.body, RobotJson::history(page.robot().history()));
}

// A kind of failure and the word for it in the JSON. The page's script acts on that word, so it is
// part of the interface and can't be reworded freely.
struct FailureCase {
    const char* name;
    RobotStatus::Failure kind;
    const char* word;
};

// Gives the case's name to a failure's message in place of its bytes.
void PrintTo(const FailureCase& check, std::ostream* out) {
    *out << check.name;
}

class PageFailures : public ::testing::TestWithParam<FailureCase> {};

// The page's advice depends on the kind of failure, not on its wording.
TEST_P(PageFailures, AnErrorNamesItsKind) {
    // Works on a status made by hand, with no server or robot: the kinds are turned into words by
    // RobotJson::state alone.
    RobotStatus status;
    status.activity = RobotStatus::Activity::error;
    status.failureKind = GetParam().kind;
    status.failure = "it went wrong";
    EXPECT_NE(
        RobotJson::state(status).find(std::string(R"("failure_kind":")") + GetParam().word + '"'),
        std::string::npos);
    // Only the activity changes; the kind and the text of the failure stay set. The kind must
    // vanish all the same, so a page isn't left giving advice on a trouble that is over.
    status.activity = RobotStatus::Activity::idle;
    EXPECT_EQ(RobotJson::state(status).find("failure_kind"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PageFailures,
    ::testing::Values(FailureCase{"SilentSimulator", RobotStatus::Failure::simulatorSilent,
                                  "simulator"},
                      FailureCase{"Device", RobotStatus::Failure::deviceFailed, "device"},
                      FailureCase{"Command", RobotStatus::Failure::commandFailed, "command"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PageEvents, The33rdStreamIsRefusedWhileTheOthersGoOn) {
    RunningPage page;
    std::vector<std::unique_ptr<EventStream>> viewers;
    for (std::size_t i = 0; i < WebServer::maxStreams; ++i) {
        // The list keeps the viewers alive, for a stream that is destroyed would free its place
        // and the next one would be let in.
        viewers.push_back(std::make_unique<EventStream>(page.port()));
        // Waiting for the first event makes sure that the server has taken this viewer in before
        // the next one asks. Otherwise the extra stream could arrive while fewer places were in
        // use.
        ASSERT_NE(viewers.back()->waitFor("event: state", eventWait), std::string::npos) << i;
    }
    // One viewer too many gets 503 with a time to try again and an error in JSON, not a stream
    // that stays silent.
    EventStream refused(page.port());
    EXPECT_EQ(refused.status(eventWait), 503);
    EXPECT_NE(refused.waitFor("Retry-After:", eventWait), std::string::npos);
    EXPECT_NE(refused.waitFor("{\"error\":", eventWait), std::string::npos);
    // The refused viewer isn't counted, and none of the others was dropped to make room.
    EXPECT_EQ(page.hub().openStreams(), WebServer::maxStreams);

    // The viewers already there must still get news after the refusal, the first as well as the
    // last.
    ASSERT_EQ(command(page.port(), "start").status, 200);
    for (const auto& viewer : viewers) {
        EXPECT_NE(viewer->waitFor("\"state\":\"cleaning\"", eventWait), std::string::npos);
    }
}

TEST(PageEvents, StuckViewersHoldUpNeitherCommandsNorAViewerThatReads) {
    RunningPage page;
    std::vector<std::unique_ptr<EventStream>> stuck;
    // Stops one short of the bound, which leaves the last place for the viewer that reads.
    for (std::size_t i = 0; i + 1 < WebServer::maxStreams; ++i) {
        // A buffer this small fills with the first map.
        stuck.push_back(
            std::make_unique<EventStream>(page.port(), EventStream::requestFor(page.port()), 1024));
    }
    EventStream reader(page.port());
    ASSERT_NE(reader.waitFor("event: map", eventWait), std::string::npos);
    for (const std::string word : {"start", "pause", "start"}) {
        // Times the whole request. The other viewers' connections are full by now, so a command
        // that waited for its news to be written to all of them would take longer than the second
        // allowed.
        const auto before = std::chrono::steady_clock::now();
        EXPECT_EQ(command(page.port(), word).status, 200);
        EXPECT_LT(std::chrono::steady_clock::now() - before, 1s) << word;
    }
    // The position of the first news of cleaning; the maps counted below must come after it and so
    // belong to the running robot.
    std::size_t from = reader.waitFor("\"state\":\"cleaning\"", eventWait);
    ASSERT_NE(from, std::string::npos);
    // Each search starts just after the map found before it, so two different maps are needed to
    // pass. The reader is thus served more than once beside the stuck ones.
    for (int map = 0; map < 2; ++map) {
        from = reader.waitFor("event: map", eventWait, from + 1);
        EXPECT_NE(from, std::string::npos) << map;
    }
}

struct SmuggledCase {
    const char* name;
    // The outer request's lines after its request line, before its body's
    // length; with {port}.
    const char* head;
    // Whether the server wants a token. The heads in the table bring none, so with true the
    // request is refused for that.
    bool token;
};

class PageSmuggling : public testing::TestWithParam<SmuggledCase> {};

// A page on another site can make the browser send any body with a refused
// request; the server must not read that body as a request of its own.
TEST_P(PageSmuggling, ARefusedRequestsBodyIsNeverCarriedOut) {
    const SmuggledCase& check = GetParam();
    WebServer::Settings settings = RunningPage::loopback();
    if (check.token) {
        settings.token = token;
    }
    RunningPage page(settings);
    // A complete and acceptable command in itself: the right host, the JSON type, and 19 as the
    // exact length of its body. Being the body of another request is the one thing that keeps it
    // from being carried out. For the case with a token the outer refusal comes first as well.
    const std::string inner = withPort("POST /api/command HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n"
                                       "Content-Type: application/json\r\nContent-Length: 19\r\n"
                                       "\r\n{\"command\":\"start\"}",
                                       page.port());
    // As a browser sends it: the head, and the body after it.
    EventStream client(page.port(),
                       withPort(check.head, page.port()) +
                           "Content-Length: " + std::to_string(inner.size()) + "\r\n\r\n",
                       0);
    // The server must answer from the head alone, before the body is there. The body sent
    // afterwards then reaches a connection whose request is already refused, which is when it
    // could be taken for the next request.
    ASSERT_NE(client.waitFor("\r\n\r\n", eventWait), std::string::npos);
    EXPECT_GE(client.status(eventWait), 400) << client.received();
    client.send(inner);
    // The result is left unchecked on purpose: what counts is that there was time enough for a
    // second answer to arrive, should there be one.
    client.waitForClose(WebServer::socketTimeout * 3);
    // Starting at 1 passes over the first answer's own status line at position 0. A second status
    // line further on would mean that the body was read as a request.
    EXPECT_EQ(client.received().find("HTTP/1.1 ", 1), std::string::npos) << client.received();
    // Catches a command that was carried out without being answered, which the received text
    // couldn't show.
    EXPECT_EQ(page.robot().status().activity, RobotStatus::Activity::docked);
}

// Each case is turned away for a reason of its own: the origin, the type, the missing token, the
// path or the method. These are separate ways out in the handling of a request, and the body must
// be kept from being read as a request after each of them. The heads stop without a blank line, as
// the test adds the length and the end.
INSTANTIATE_TEST_SUITE_P(
    Refusals, PageSmuggling,
    testing::Values(SmuggledCase{"ForeignOrigin",
                                 "POST /api/command HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n"
                                 "Origin: http://127.0.0.1:1\r\nContent-Type: text/plain\r\n",
                                 false},
                    SmuggledCase{"PlainText",
                                 "POST /api/command HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n"
                                 "Content-Type: text/plain\r\n",
                                 false},
                    SmuggledCase{"NoToken",
                                 "POST /api/command HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n"
                                 "Content-Type: application/json\r\n",
                                 true},
                    SmuggledCase{"NoSuchPage",
                                 "POST /nowhere HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n"
                                 "Content-Type: text/plain\r\n",
                                 false},
                    SmuggledCase{"WrongMethod",
                                 "PUT /api/command HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n"
                                 "Content-Type: text/plain\r\n",
                                 false}),
    CaseByName());

// Here the case's text is all that the client sends, where for the logins it is a body.
class PageConnections : public testing::TestWithParam<TextCase> {};

// Clients that connect and then stall would otherwise hold their connections for good. One case
// sends nothing, the other begins a header and leaves out the blank line that would end the
// request. The wait is four times the server's time-out, so that a slow machine doesn't fail the
// test.
TEST_P(PageConnections, AClientThatSendsNoRequestIsClosed) {
    RunningPage page;
    EventStream silent(page.port(), GetParam().text, 0);
    // The request never ends: the server's read time-out ends the connection.
    EXPECT_TRUE(silent.waitForClose(WebServer::socketTimeout * 4));
}

INSTANTIATE_TEST_SUITE_P(ReadTimeOut, PageConnections,
                         testing::Values(TextCase{"NothingAtAll", ""},
                                         TextCase{"HeadersNeverEnd",
                                                  "GET /api/state HTTP/1.1\r\nX-Never-Done: "}),
                         CaseByName());

// With more than one robot the root shows a list, and each robot's page and API move below
// /robots/ and its id. The ids count from 1 while page.robot() counts from 0, so rvc-2 is
// page.robot(1).
TEST(PageRobots, EachRobotHasItsOwnPageAndTheListSaysWhatEachDoes) {
    RunningPage page(RunningPage::loopback(), 3);
    const Answer list = request(page.port(), "GET", "/");
    EXPECT_EQ(list.status, 200);
    EXPECT_NE(list.body.find(R"(<a href="/robots/rvc-3/">rvc-3</a>)"), std::string::npos)
        << list.body;
    EXPECT_EQ(request(page.port(), "GET", "/robots/rvc-2/").header("Content-Type"),
              "text/html; charset=utf-8");
    // The slash at the end matters to a browser: from /robots/rvc-2 a relative api/state would
    // lead to /robots/api/state, without the robot's id. A 308 also keeps the method and body of
    // the request.
    const Answer folder = request(page.port(), "GET", "/robots/rvc-2");
    EXPECT_EQ(folder.status, 308);
    EXPECT_EQ(folder.header("Location"), "/robots/rvc-2/");
    // The short path names no robot when there are several, rvc-4 is one more than there are, and
    // the last path has an empty id. None of them may fall back to some robot.
    for (const std::string path : {"/api/state", "/robots/rvc-4/api/state", "/robots//events"}) {
        EXPECT_EQ(request(page.port(), "GET", path).status, 404) << path;
    }

    // Opened before the command, so that the change to cleaning is seen to arrive on this robot's
    // own stream.
    EventStream second(page.port(), "/robots/rvc-2/events");
    ASSERT_NE(second.waitFor("\"state\":\"docked\"", eventWait), std::string::npos);
    const Answer started =
        request(page.port(), "POST", "/robots/rvc-2/api/command",
                {{"Content-Type", "application/json"}}, R"({"command":"start"})");
    EXPECT_NE(started.body.find(R"("state":"cleaning")"), std::string::npos) << started.body;
    EXPECT_NE(second.waitFor("\"state\":\"cleaning\"", eventWait), std::string::npos);
    // The neighbours on both sides stay at their docks: a command goes to the robot in its path
    // and not to the first, nor to all.
    EXPECT_EQ(page.robot(0).status().activity, RobotStatus::Activity::docked);
    EXPECT_EQ(page.robot(2).status().activity, RobotStatus::Activity::docked);
    const std::string robots = request(page.port(), "GET", "/api/robots").body;
    // A robot without a given name is listed under its id, so both fields read rvc-2.
    EXPECT_NE(robots.find(R"("id":"rvc-2","name":"rvc-2","power":"ON","state":"cleaning")"),
              std::string::npos)
        << robots;
}

// The body is passed on as it is, not built from a name, so the tests can send bodies that are
// broken or of the wrong kind.
Answer renamed(int port, const std::string& id, const std::string& body) {
    return request(port, "POST", "/robots/" + id + "/api/name",
                   {{"Content-Type", "application/json"}}, body);
}

// A person's name for a robot is theirs to choose, within bounds: the list
// shows it as text, never as markup, and the robot keeps its id.
TEST(PageRobots, APersonNamesARobotAndTheListCallsItSo) {
    RunningPage page(RunningPage::loopback(), 2);
    // The spaces around the name go, but the angle brackets and the ampersand stay as typed: in
    // JSON they are plain text. They are escaped where the name is put into HTML, as the list
    // further down shows. Escaping them when storing would make the JSON wrong and the list escape
    // them twice.
    const Answer named = renamed(page.port(), "rvc-2", R"({"name":"  Kitchen <b>& co  "})");
    EXPECT_EQ(named.status, 200) << named.body;
    EXPECT_NE(named.body.find(R"("id":"rvc-2","name":"Kitchen <b>& co")"), std::string::npos)
        << named.body;
    EXPECT_NE(request(page.port(), "GET", "/api/robots").body.find(R"("name":"Kitchen <b>& co")"),
              std::string::npos);
    const std::string list = request(page.port(), "GET", "/").body;
    EXPECT_NE(list.find(R"(<a href="/robots/rvc-2/">Kitchen &lt;b&gt;&amp; co</a>)"),
              std::string::npos)
        << list;
    // Refused are a name one byte over the bound, one with a line break, a number, a list, and
    // text that isn't JSON.
    for (const std::string& refused : std::vector<std::string>{
             R"({"name":")" + std::string(RobotNames::maxBytes + 1, 'x') + R"("})",
             R"({"name":"line
break"})",
             R"({"name":7})", R"(["Kitchen"])", "not json"}) {
        EXPECT_EQ(renamed(page.port(), "rvc-2", refused).status, 400) << refused;
    }
    // The five refusals above must leave the earlier name in place.
    EXPECT_NE(request(page.port(), "GET", "/api/robots").body.find(R"("name":"Kitchen <b>& co")"),
              std::string::npos);
    // A name of nothing but spaces is accepted and takes the given name away, so the robot is
    // called by its id again.
    EXPECT_EQ(renamed(page.port(), "rvc-2", R"({"name":" "})").status, 200);
    EXPECT_NE(
        request(page.port(), "GET", "/api/robots").body.find(R"("id":"rvc-2","name":"rvc-2")"),
        std::string::npos);
    // There are two robots here, so rvc-3 doesn't exist and a good name for it finds nothing to
    // rename.
    EXPECT_EQ(renamed(page.port(), "rvc-3", R"({"name":"Hall"})").status, 404);
}

TEST(PageRobots, The32StreamsAreSharedByAllRobots) {
    RunningPage page(RunningPage::loopback(), 2);
    std::vector<std::unique_ptr<EventStream>> viewers;
    for (std::size_t i = 0; i < WebServer::maxStreams; ++i) {
        // Even turns go to the first robot and odd ones to the second, so each has half of the
        // places. The extra stream for rvc-1 is refused although that robot has only its half,
        // which shows that the bound belongs to the whole server.
        viewers.push_back(std::make_unique<EventStream>(
            page.port(), i % 2 == 0 ? "/robots/rvc-1/events" : "/robots/rvc-2/events"));
        ASSERT_NE(viewers.back()->waitFor("event: state", eventWait), std::string::npos) << i;
    }
    EventStream refused(page.port(), "/robots/rvc-1/events");
    EXPECT_EQ(refused.status(eventWait), 503);
}

TEST(AccessRules, TheTokenComparisonDependsOnlyOnTheToken) {
    // Made directly, without a server: no extra host names, a port that plays no part in the
    // comparison, and the token.
    const AccessRules rules({}, 8080, token);
    EXPECT_TRUE(rules.tokenMatches(token));
    // Near misses of several kinds: nothing at all, the first character missing, the right token
    // followed by itself, the right length with NUL bytes, and a wrong last character. A
    // comparison that stopped at the shorter text's end, or at a NUL, would let some of them
    // through.
    for (const std::string& other :
         {std::string(), token.substr(1), token + token, std::string(token.size(), '\0'),
          token.substr(0, token.size() - 1) + "x"}) {
        EXPECT_FALSE(rules.tokenMatches(other)) << other;
    }
    // An empty token in the settings means that none is asked for, so a request with neither
    // header nor cookie is let in.
    EXPECT_TRUE(AccessRules({}, 8080, "").authorized("", ""));
}

} // namespace
