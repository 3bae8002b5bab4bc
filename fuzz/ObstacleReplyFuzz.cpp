// Feeds arbitrary bytes to an ObstacleSensor that is on, as its network's
// reply, and checks the answer against a reader of the reply rules written
// here by hand, character by character, without any stream.

#include "AbstractObstacleSensor.h"
#include "ObstacleReading.h"
#include "ObstacleSensor.h"
#include "ScriptedNetwork.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// The reading an ObstacleSensor stores lives in a protected member of its
// base, which a derived class may read only on objects of its own type. A
// pointer to that member, formed inside a class derived from the base, reads
// it on any object of the base type. The class is never instantiated.
class StoredReading : public AbstractObstacleSensor {
public:
    static ObstacleReading of(const AbstractObstacleSensor& sensor) {
        return sensor.*(&StoredReading::obstacles);
    }
};

// The reply rules, one character at a time: white space is the C locale's.
class ReplyReader {
public:
    explicit ReplyReader(const std::string& text) : text(text) {}

    // The run of non-white characters after any white space; nothing when
    // only white space is left.
    std::optional<std::string> word() {
        skipWhiteSpace();
        const std::size_t start = position;
        while (position < text.size() && !isWhiteSpace(text[position])) {
            ++position;
        }
        if (position == start) {
            return std::nullopt;
        }
        return text.substr(start, position - start);
    }

    // After any white space, an optional sign and as many decimal digits as
    // follow, at least one; nothing when there is no digit or the value lies
    // outside the signed 32-bit range.
    std::optional<std::int32_t> integer() {
        skipWhiteSpace();
        bool negative = false;
        if (position < text.size() && (text[position] == '+' || text[position] == '-')) {
            negative = text[position] == '-';
            ++position;
        }
        constexpr std::uint64_t beyondAnyInt32 = 1ULL << 32U;
        std::uint64_t magnitude = 0;
        std::size_t digits = 0;
        while (position < text.size() && text[position] >= '0' && text[position] <= '9') {
            magnitude = magnitude * 10 + static_cast<std::uint64_t>(text[position] - '0');
            if (magnitude > beyondAnyInt32) {
                magnitude = beyondAnyInt32; // stays out of range, never wraps
            }
            ++digits;
            ++position;
        }
        if (digits == 0) {
            return std::nullopt;
        }
        const std::int64_t value =
            negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
        if (value < INT32_MIN || value > INT32_MAX) {
            return std::nullopt;
        }
        return static_cast<std::int32_t>(value);
    }

private:
    static bool isWhiteSpace(char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    }

    void skipWhiteSpace() {
        while (position < text.size() && isWhiteSpace(text[position])) {
            ++position;
        }
    }

    const std::string& text;
    std::size_t position = 0;
};

// The reading a well-formed reply reports, nothing for any other reply.
std::optional<ObstacleReading> expectedReading(const std::string& reply) {
    ReplyReader reader(reply);
    const std::optional<std::string> keyword = reader.word();
    if (!keyword || *keyword != "OBSTACLE") {
        return std::nullopt;
    }
    ObstacleReading reading{};
    for (std::int32_t& side : reading) {
        const std::optional<std::int32_t> value = reader.integer();
        if (!value) {
            return std::nullopt;
        }
        side = *value != 0 ? 1 : 0;
    }
    return reading;
}

std::string describe(const ObstacleReading& reading) {
    return std::to_string(reading[0]) + " " + std::to_string(reading[1]) + " " +
           std::to_string(reading[2]) + " " + std::to_string(reading[3]);
}

void require(bool condition, const char* what, const ObstacleReading& seen,
             const ObstacleReading& wanted) {
    if (!condition) {
        std::fprintf(stderr, "obstacle reply: %s (got %s, want %s)\n", what, describe(seen).c_str(),
                     describe(wanted).c_str());
        std::abort();
    }
}

// A reading that differs from input to input, so that a stored reading which
// changed where it must not is seen.
ObstacleReading earlierReading(std::size_t size) {
    ObstacleReading reading{};
    for (std::size_t side = 0; side < reading.size(); ++side) {
        reading[side] = static_cast<std::int32_t>((size >> side) & 1U);
    }
    return reading;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string reply(reinterpret_cast<const char*>(data), size);
    const ObstacleReading earlier = earlierReading(size);

    auto network = std::make_shared<ScriptedNetwork>("OBSTACLE " + describe(earlier));
    ObstacleSensor sensor(network);
    sensor.turnOn();
    const ObstacleReading first = sensor.findObstacle();
    require(first == earlier, "plain reply misread", first, earlier);
    require(StoredReading::of(sensor) == earlier, "plain reply not stored",
            StoredReading::of(sensor), earlier);

    network->setReply(reply);
    const ObstacleReading answer = sensor.findObstacle();
    const ObstacleReading stored = StoredReading::of(sensor);

    const std::optional<ObstacleReading> expected = expectedReading(reply);
    for (const std::int32_t side : answer) {
        require(side == 0 || side == 1, "entry other than 0 or 1", answer, answer);
    }
    require(answer == expected.value_or(ObstacleReading{}), "answer differs from the rules", answer,
            expected.value_or(ObstacleReading{}));
    require(stored == expected.value_or(earlier),
            expected ? "well-formed reply not stored"
                     : "malformed reply changed the stored reading",
            stored, expected.value_or(earlier));
    const std::vector<std::string> calls = network->calls();
    if (calls != std::vector<std::string>(2, "network.request FIND_OBSTACLE")) {
        std::fprintf(stderr, "obstacle reply: expected one FIND_OBSTACLE request a query\n");
        std::abort();
    }
    return 0;
}
