// SPDX-License-Identifier: MIT
#include "RobotStateJson.h"

#include "RobotStatus.h"

#include <ostream>
#include <string>
#include <utility>

#include <gtest/gtest.h>

namespace {

using Activity = RobotStatus::Activity;
using FailureKey = RobotStateJson::FailureKey;

// The power flag follows from the activity: docked alone gives off, so idle, paused, returning and
// error all read "power":"ON" in the expected documents. The failure is stored whatever the
// activity, which lets a case carry a reason outside an error, such as cleaning with "left over",
// and show that the text leaves it out.
RobotStatus with(Activity activity, std::string failure = {}) {
    RobotStatus status;
    status.activity = activity;
    status.on = activity != Activity::docked;
    status.failure = std::move(failure);
    return status;
}

// Notice is the one field changed from the plain idle status, so this document differs from the
// "Idle" one by the notice key alone, in its alphabetical place between dust and power.
RobotStatus withNotice(std::string notice) {
    RobotStatus status = with(Activity::idle);
    status.notice = std::move(notice);
    return status;
}

// Moves each scalar reading off the value it has in the docked document: battery from null to 57,
// strategy from wall to map, suction from 0 to 100. The rooms stay empty on purpose of the case:
// the document still has "rooms" and "job" with empty lists, keys that the wall documents do not
// have.
RobotStatus everyReading() {
    RobotStatus status = with(Activity::cleaning);
    status.cleanedPercent = 17;
    status.suction = 100;
    status.dust = true;
    status.strategy = "map";
    status.battery = 57;
    status.charging = true;
    return status;
}

// The room ids are 1 and 3, with a gap, so an index written in place of an id would show. An empty
// summary leaves the job_summary key out of the document; "Kitchen 100 %" puts it between job and
// power.
RobotStatus aMapRobotsJob(std::string summary = {}) {
    RobotStatus status = with(Activity::cleaning);
    status.strategy = "map";
    // Each room is filled by position: id, name, cleaned percent, chosen. The document sorts them
    // by key instead, so {1, "Kitchen", 40, true} is expected as chosen, cleaned, id, name.
    status.rooms = {{1, "Kitchen", 40, true}, {3, "Hall", 0, false}};
    // Holds room ids, not positions in the list above; they come out as "rooms":[1] inside job.
    status.jobRooms = {1};
    status.resumable = true;
    status.jobSummary = std::move(summary);
    return status;
}

// The activity stays cleaning and only the leg changes, so the status is powered on. With the
// docked leg the expected document says "state":"docked" beside "power":"ON": the state shown is
// that of the leg, while power keeps to the flag that with() set.
RobotStatus onALeg(Activity leg) {
    RobotStatus status = with(Activity::cleaning);
    status.leg = leg;
    status.battery = 8;
    return status;
}

// One row of the table. The name also becomes part of the test's name, so it must be unique in the
// table and hold only letters, digits or underscores, as GoogleTest requires.
struct EncodingCase {
    const char* name;
    RobotStatus status;
    // With always, the failure key is there even when there is nothing to tell, as an empty
    // string. With onlyInError it appears in the error state alone, but there also without a
    // reason: the error case with no failure still expects "failure":"".
    FailureKey failureKey;
    std::string expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// EncodingCase. Without it a failing case would be shown as a dump of the struct's bytes.
void PrintTo(const EncodingCase& encoding, std::ostream* out) {
    *out << encoding.name;
}

// Holds no state; it ties the parameter type to the suite name that the test and its table below
// both use.
class RobotStateJsonText : public testing::TestWithParam<EncodingCase> {};

// Compares strings, not parsed JSON, so key order, blanks and the form of each escape count too. A
// document with equal values in another order fails.
TEST_P(RobotStateJsonText, IsTheDocumentByteForByte) {
    const EncodingCase& encoding = GetParam();
    EXPECT_EQ(RobotStateJson::text(encoding.status, encoding.failureKey), encoding.expected);
}

// Keys in alphabetical order, compact; only what JSON must escape is
// escaped, the rest of UTF-8 is as it is, a byte that is not UTF-8 is U+FFFD.
INSTANTIATE_TEST_SUITE_P(
    EveryKeyAndReason, RobotStateJsonText,
    testing::Values(
        EncodingCase{
            "DockedWithTheFailureKey", RobotStatus{}, FailureKey::always,
            R"({"battery":null,"charging":false,"cleaned":0,"dust":false,"failure":"","power":"OFF","state":"docked",)"
            R"("strategy":"wall","suction":0})"},
        EncodingCase{
            "DockedWithoutTheFailureKey", RobotStatus{}, FailureKey::onlyInError,
            R"({"battery":null,"charging":false,"cleaned":0,"dust":false,"power":"OFF","state":"docked",)"
            R"("strategy":"wall","suction":0})"},
        EncodingCase{
            "EveryReading", everyReading(), FailureKey::onlyInError,
            R"({"battery":57,"charging":true,"cleaned":17,"dust":true,)"
            R"("job":{"resumable":false,"rooms":[]},"power":"ON","rooms":[],"state":"cleaning",)"
            R"("strategy":"map","suction":100})"},
        EncodingCase{
            "Paused", with(Activity::paused), FailureKey::always,
            R"({"battery":null,"charging":false,"cleaned":0,"dust":false,"failure":"","power":"ON","state":"paused",)"
            R"("strategy":"wall","suction":0})"},
        EncodingCase{
            "Returning", with(Activity::returning), FailureKey::onlyInError,
            R"({"battery":null,"charging":false,"cleaned":0,"dust":false,"power":"ON","state":"returning",)"
            R"("strategy":"wall","suction":0})"},
        EncodingCase{
            "ANotice", withNotice("return_to_base: no way home"), FailureKey::onlyInError,
            R"({"battery":null,"charging":false,"cleaned":0,"dust":false,"notice":"return_to_base: no way home",)"
            R"("power":"ON","state":"idle","strategy":"wall","suction":0})"},
        EncodingCase{
            "Idle", with(Activity::idle), FailureKey::onlyInError,
            R"({"battery":null,"charging":false,"cleaned":0,"dust":false,"power":"ON","state":"idle",)"
            R"("strategy":"wall","suction":0})"},
        EncodingCase{
            "AReasonOutsideAnErrorIsNotTold", with(Activity::cleaning, "left over"),
            FailureKey::always,
            R"({"battery":null,"charging":false,"cleaned":0,"dust":false,"failure":"","power":"ON","state":"cleaning",)"
            R"("strategy":"wall","suction":0})"},
        EncodingCase{
            "AReasonOutsideAnErrorIsNotToldNorItsKey", with(Activity::cleaning, "left over"),
            FailureKey::onlyInError,
            R"({"battery":null,"charging":false,"cleaned":0,"dust":false,"power":"ON","state":"cleaning",)"
            R"("strategy":"wall","suction":0})"},
        EncodingCase{
            "AnErrorWithoutAReason", with(Activity::error), FailureKey::onlyInError,
            R"({"battery":null,"charging":false,"cleaned":0,"dust":false,"failure":"","power":"ON","state":"error",)"
            R"("strategy":"wall","suction":0})"},
        EncodingCase{"QuotesAndBackslashes",
                     with(Activity::error, R"(the drive motor failed: "stalled" at C:\dock)"),
                     FailureKey::onlyInError,
                     R"({"battery":null,"charging":false,"cleaned":0,"dust":false,)"
                     R"("failure":"the drive motor failed: \"stalled\" at C:\\dock",)"
                     R"("power":"ON","state":"error","strategy":"wall","suction":0})"},
        EncodingCase{"DockedWhileCharging", onALeg(Activity::docked), FailureKey::onlyInError,
                     R"({"battery":8,"charging":false,"cleaned":0,"dust":false,"power":"ON",)"
                     R"("state":"docked","strategy":"wall","suction":0})"},
        EncodingCase{
            "ControlCharacters", with(Activity::error, "one\ntwo\tthree\x01\x1f\x7f"),
            FailureKey::always,
            R"({"battery":null,"charging":false,"cleaned":0,"dust":false,"failure":"one\ntwo\tthree\u0001\u001f)"
            "\x7f"
            R"(","power":"ON","state":"error","strategy":"wall","suction":0})"},
        EncodingCase{"NonAscii",
                     with(Activity::error, "B\xC3\xBCrste blockiert \xE2\x80\x93 \xE2\x9A\xA0"),
                     FailureKey::always,
                     "{\"battery\":null,\"charging\":false,\"cleaned\":0,\"dust\":false,"
                     "\"failure\":\"B\xC3\xBCrste blockiert \xE2\x80\x93 \xE2\x9A\xA0\","
                     R"("power":"ON","state":"error","strategy":"wall","suction":0})"},
        EncodingCase{"AMapRobotsRoomsAndJob", aMapRobotsJob(), FailureKey::onlyInError,
                     R"({"battery":null,"charging":false,"cleaned":0,"dust":false,)"
                     R"("job":{"resumable":true,"rooms":[1]},"power":"ON",)"
                     R"("rooms":[{"chosen":true,"cleaned":40,"id":1,"name":"Kitchen"},)"
                     R"({"chosen":false,"cleaned":0,"id":3,"name":"Hall"}],)"
                     R"("state":"cleaning","strategy":"map","suction":0})"},
        EncodingCase{
            "AJobsSummary", aMapRobotsJob("Kitchen 100 %"), FailureKey::onlyInError,
            R"({"battery":null,"charging":false,"cleaned":0,"dust":false,)"
            R"("job":{"resumable":true,"rooms":[1]},"job_summary":"Kitchen 100 %","power":"ON",)"
            R"("rooms":[{"chosen":true,"cleaned":40,"id":1,"name":"Kitchen"},)"
            R"({"chosen":false,"cleaned":0,"id":3,"name":"Hall"}],)"
            R"("state":"cleaning","strategy":"map","suction":0})"},
        EncodingCase{"BytesThatAreNotUtf8", with(Activity::error, "bad \xFF byte, cut \xC3"),
                     FailureKey::onlyInError,
                     "{\"battery\":null,\"charging\":false,\"cleaned\":0,\"dust\":false,"
                     "\"failure\":\"bad \xEF\xBF\xBD byte, cut \xEF\xBF\xBD\","
                     R"("power":"ON","state":"error","strategy":"wall","suction":0})"}),
    [](const testing::TestParamInfo<EncodingCase>& info) { return std::string(info.param.name); });

// Uses the overload that takes a ready JSON value instead of a status. The library's dump throws
// by default on a string that is not UTF-8, so getting U+FFFD here shows that the replacement
// holds beyond the robot's own document.
TEST(RobotStateJson, AnyDocumentTakesTheSameRuleForBytesThatAreNotUtf8) {
    // The braces make an array of one object: a list whose elements are all pairs starting with a
    // string is read as an object, giving device and line as its keys.
    const nlohmann::json lines = nlohmann::json::array({{{"device", "Drive\xFF"}, {"line", "ok"}}});
    EXPECT_EQ(RobotStateJson::text(lines), "[{\"device\":\"Drive\xEF\xBF\xBD\",\"line\":\"ok\"}]");
}

} // namespace
