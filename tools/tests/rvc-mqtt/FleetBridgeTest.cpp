// SPDX-License-Identifier: MIT
// The bridge's rules in-process: the connection's events put in by hand,
// what it publishes recorded, no broker. The broker tests cover the same
// rules end to end.

#include "FleetBridge.h"

#include "MapParser.h"
#include "MqttEvents.h"
#include "MqttPublisher.h"
#include "OwnerClaim.h"
#include "RobotFleet.h"
#include "TerminationSignals.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <mutex>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Takes every message and keeps it; nothing ever waits.
class RecordingPublisher : public MqttPublisher {
public:
    // Runs a FleetBridge with a simulated robot against events put in beforehand and a publisher
    // that only records. The test queues the connection and the inputs of a case, then calls
    // run(), which has to return by itself; so the last input of a case is always one that ends
    // the bridge. Afterwards the error output is compared in full, and the recorded messages are
    // searched for those that must or must not have gone out.
    struct Published {
        std::string topic;
        std::string payload;
        bool retain = false;
    };

    bool publish(const std::string& topic, const std::string& payload, int /*qos*/,
                 bool retain) override {
        record(topic, payload, retain);
        return true;
    }
    bool publishLatest(const std::string& topic, const std::string& payload, int /*qos*/) override {
        // This call has no retain argument; the message is recorded as retained.
        record(topic, payload, true);
        return true;
    }
    // Nothing is ever outstanding, which is why notifyWhenBelow() can ignore its level and never
    // report back.
    std::size_t backlog() const override { return 0; }
    void notifyWhenBelow(std::size_t /*level*/) override {}
    // Reports the acknowledgement at once, so the timeout plays no part and a failed delivery is
    // not covered here.
    bool publishAcknowledged(const std::string& topic, const std::string& payload, bool retain,
                             std::chrono::milliseconds /*timeout*/) override {
        record(topic, payload, retain);
        return true;
    }
    void disconnect(std::chrono::milliseconds /*timeout*/) override {}

    std::vector<Published> messages() const {
        const std::lock_guard<std::mutex> lock(mutex);
        return published;
    }
    // Both texts must match exactly, and an empty payload counts like any other; the table uses
    // that to look for cleared topics. The retain flag is not compared.
    std::size_t count(const std::string& topic, const std::string& payload) const {
        const std::lock_guard<std::mutex> lock(mutex);
        return static_cast<std::size_t>(
            std::count_if(published.begin(), published.end(), [&](const Published& m) {
                return m.topic == topic && m.payload == payload;
            }));
    }

private:
    void record(const std::string& topic, const std::string& payload, bool retain) {
        // The mutex lets messages be recorded from more than one thread. It is not recursive, so a
        // caller must not hold it already.
        const std::lock_guard<std::mutex> lock(mutex);
        published.push_back({topic, payload, retain});
    }

    mutable std::mutex mutex;
    std::vector<Published> published;
};

const std::string owner = "rvc/kit/owner";
const std::string availability = "rvc/kit/availability";

// The instance is always the same foreign one, so the claims in the table differ only in number
// and robots.
std::string claimOf(std::int64_t number, int robots) {
    OwnerClaim claim;
    claim.number = number;
    claim.instance = "elsewhere pid 1";
    claim.robots = robots;
    claim.discoveryPrefix = "homeassistant";
    return claim.payload();
}

// Beyond outbidding, whether this program's claim has come back or not.
const std::string newerClaim = claimOf(OwnerClaim::maxNumber, 1);
// Three robots, kit-1 to kit-3, while the bridge under test serves the single robot "kit"; none of
// the three is its own.
const std::string olderClaim = claimOf(1, 3);

// The broker's address is only text for the messages, as nothing here connects. The name, the
// topics and the address appear again literally in the table, so a change here has to be made
// there too.
FleetBridge::Settings kitSettings() {
    FleetBridge::Settings settings;
    settings.broker = "broker:1883";
    settings.discoveryPrefix = "homeassistant";
    settings.availabilityTopic = availability;
    settings.softwareVersion = "1.0";
    settings.name = "kit";
    settings.ownerTopic = owner;
    return settings;
}

// For a message, `text` is the payload read on the topic; for a problem, it is the line that
// describes the refusal.
struct Input {
    enum class Kind { message, problem };
    Kind kind;
    std::string topic;
    std::string text;
};

// The error lines are given without the "rvc-mqtt: " in front and the line end, which the test
// adds. An empty list of published messages checks nothing, but an empty list of error lines would
// demand silence.
struct BridgeCase {
    const char* name;
    std::vector<Input> inputs; // after the connection is made
    std::vector<std::string> errLines;
    std::vector<std::pair<std::string, std::string>> published; // among what goes out
    std::vector<std::pair<std::string, std::string>> unpublished;
};

void PrintTo(const BridgeCase& c, std::ostream* out) {
    *out << c.name;
}

class BridgeRules : public ::testing::TestWithParam<BridgeCase> {};

// Every case ends with status 1: a newer claim, or a refusal that ends it.
TEST_P(BridgeRules, PublishAndEndAsTheClaimsAndRefusalsSay) {
    const BridgeCase& c = GetParam();
    TerminationSignals signals;
    MqttEvents events;
    RecordingPublisher publisher;
    std::ostringstream out;
    std::ostringstream err;
    // The fleet, the publisher, the events and the streams are declared before the bridge that is
    // given them, and so outlive it.
    RobotFleet fleet;
    fleet.simulate("kit", MapParser::defaultRoom());
    FleetBridge bridge(kitSettings(), fleet, publisher, events, out, err);
    // The connection comes first in the queue, so the bridge meets the inputs as a connected
    // program would.
    events.connected();
    for (const Input& input : c.inputs) {
        if (input.kind == Input::Kind::message) {
            events.message(input.topic, input.text, false);
        } else {
            events.problem(input.topic, input.text);
        }
    }
    // Nothing adds events or a signal once this is called, so a case whose inputs do not end the
    // bridge would hang here rather than fail.
    EXPECT_EQ(bridge.run(signals), 1);
    EXPECT_TRUE(fleet.finish());
    std::string expected;
    for (const std::string& line : c.errLines) {
        expected += "rvc-mqtt: " + line + "\n";
    }
    // Comparing the whole output also proves what is told only once: a second line for the same
    // refusal would make the texts differ.
    EXPECT_EQ(err.str(), expected);
    for (const auto& [topic, payload] : c.published) {
        // At least once, since the bridge may publish the same state more than once during a run.
        EXPECT_GE(publisher.count(topic, payload), 1U) << topic << " " << payload;
    }
    for (const auto& [topic, payload] : c.unpublished) {
        EXPECT_EQ(publisher.count(topic, payload), 0U) << topic << " " << payload;
    }
}

// Repeats the name and the broker's address from kitSettings().
const std::string tookOver = "another rvc-mqtt took over --id kit on the broker at broker:1883";

// Cases that the bridge survives finish with newerClaim just to end the run. Clearing a topic
// shows as an empty payload: the older claim's kit-1 to kit-3 are cleared in the entity form, the
// device form and their own topics, while those of "kit" must stay. Refusals differ by topic: the
// owner and availability topics end the run, whereas two refusals for the state and one for the
// map give two lines, one for each kind.
INSTANTIATE_TEST_SUITE_P(
    Table, BridgeRules,
    ::testing::Values(
        BridgeCase{"ANewerClaimEndsItShowingItsRobotsNotServed",
                   {{Input::Kind::message, owner, newerClaim}},
                   {tookOver},
                   {{availability, "offline"}, {owner, ""}},
                   {}},
        BridgeCase{
            "AnOlderClaimIsAnsweredAndTheRobotsItServedAloneAreRemoved",
            {{Input::Kind::message, owner, olderClaim}, {Input::Kind::message, owner, newerClaim}},
            {tookOver},
            {{"homeassistant/vacuum/kit-1/vacuum/config", ""},
             {"homeassistant/image/kit-3/map/config", ""},
             {"homeassistant/device/kit-2/config", ""},
             {"rvc/kit-3/state", ""},
             {"rvc/kit-3/map", ""}},
            {{"homeassistant/vacuum/kit/vacuum/config", ""}, {"rvc/kit/state", ""}}},
        BridgeCase{"WhatIsNoClaimIsAnsweredAndToldOnce",
                   {{Input::Kind::message, owner, "pid 7, started 12"},
                    {Input::Kind::message, owner, "{}"},
                    {Input::Kind::message, owner, newerClaim}},
                   {"rvc/kit/owner: ignored what is no claim (pid 7, started 12), and ignores "
                    "any more without a line",
                    tookOver},
                   {},
                   {}},
        BridgeCase{"ARefusedClaimEndsIt",
                   {{Input::Kind::problem, owner, "the broker refused a message on " + owner}},
                   {"the broker refused a message on rvc/kit/owner; rvc-mqtt cannot serve --id "
                    "kit without it"},
                   {},
                   {}},
        BridgeCase{"ARefusedAvailabilityEndsIt",
                   {{Input::Kind::problem, availability, "refused " + availability}},
                   {"refused rvc/kit/availability; rvc-mqtt cannot serve --id kit without it"},
                   {},
                   {}},
        BridgeCase{"OtherRefusalsAreToldOnceAKindAndGoOn",
                   {{Input::Kind::problem, "rvc/kit/state", "refused rvc/kit/state"},
                    {Input::Kind::problem, "rvc/kit/state", "refused rvc/kit/state again"},
                    {Input::Kind::problem, "rvc/kit/map", "refused rvc/kit/map"},
                    {Input::Kind::message, owner, newerClaim}},
                   {"refused rvc/kit/state", "refused rvc/kit/map", tookOver},
                   {},
                   {}}),
    [](const ::testing::TestParamInfo<BridgeCase>& info) { return info.param.name; });

} // namespace
