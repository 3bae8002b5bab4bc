// SPDX-License-Identifier: MIT
#include "JobRecord.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <iomanip>
#include <sstream>
#include <stdexcept>

using nlohmann::json;

namespace {

constexpr std::int64_t secondsADay = 86400;
const std::array<JobRecord::Ending, 3> endings{
    {JobRecord::Ending::done, JobRecord::Ending::stopped, JobRecord::Ending::failed}};

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
std::int64_t daysOf(std::int64_t year, unsigned month, unsigned day) {
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

struct Date {
    std::int64_t year = 1970;
    unsigned month = 1;
    unsigned day = 1;
};

// The inverse of daysOf().
Date dateOf(std::int64_t days) {
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned shifted = (5 * dayOfYear + 2) / 153;
    const unsigned month = shifted < 10 ? shifted + 3 : shifted - 9;
    return {static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0), month,
            dayOfYear - (153 * shifted + 2) / 5 + 1};
}

// Seconds since the epoch of an isoTime() text; throws for any other text,
// one that is not as isoTime() writes it included (the 31st of April).
std::int64_t secondsOf(const std::string& text) {
    int year = 0;
    unsigned month = 0;
    unsigned day = 0;
    unsigned hour = 0;
    unsigned minute = 0;
    unsigned second = 0;
    // NOLINTNEXTLINE(cert-err34-c): the text is checked by writing it again
    const int read = std::sscanf(text.c_str(), "%4d-%2u-%2uT%2u:%2u:%2uZ", &year, &month, &day,
                                 &hour, &minute, &second);
    const bool inRange = read == 6 && month >= 1 && month <= 12 && day >= 1 && day <= 31 &&
                         hour <= 23 && minute <= 59 && second <= 59;
    const std::int64_t seconds = inRange ? daysOf(year, month, day) * secondsADay +
                                               std::int64_t{hour} * 3600 +
                                               std::int64_t{minute} * 60 + second
                                         : 0;
    if (!inRange || JobRecord::isoTime(seconds) != text) {
        throw std::invalid_argument("no time: " + text);
    }
    return seconds;
}

JobRecord::Ending endingNamed(const std::string& word) {
    for (const JobRecord::Ending ending : endings) {
        if (word == JobRecord::word(ending)) {
            return ending;
        }
    }
    throw std::invalid_argument("no such ending: " + word);
}

std::string duration(std::int64_t seconds) {
    if (seconds < 60) {
        return std::to_string(seconds) + " s";
    }
    if (seconds < 3600) {
        return std::to_string(seconds / 60) + " min " + std::to_string(seconds % 60) + " s";
    }
    return std::to_string(seconds / 3600) + " h " + std::to_string(seconds % 3600 / 60) + " min";
}

// To a tenth, as a person reads an area.
std::string squareMetres(double area) {
    std::ostringstream text;
    text << std::fixed << std::setprecision(1) << area;
    return text.str();
}

std::string roomShares(const std::vector<JobRecord::RoomShare>& rooms) {
    std::string text;
    for (const JobRecord::RoomShare& room : rooms) {
        text += (text.empty() ? " (" : ", ") + room.name + " " +
                std::to_string(room.cleanedPercent) + " %";
    }
    return text.empty() ? text : text + ")";
}

} // namespace

const char* JobRecord::word(Ending ending) {
    switch (ending) {
    case Ending::done:
        return "done";
    case Ending::stopped:
        return "stopped";
    case Ending::failed:
        break;
    }
    return "failed";
}

std::string JobRecord::isoTime(std::int64_t secondsSinceEpoch) {
    std::int64_t days = secondsSinceEpoch / secondsADay;
    std::int64_t rest = secondsSinceEpoch % secondsADay;
    if (rest < 0) {
        rest += secondsADay;
        --days;
    }
    const Date date = dateOf(days);
    std::array<char, 40> text{};
    std::snprintf(text.data(), text.size(), "%04lld-%02u-%02uT%02lld:%02lld:%02lldZ",
                  static_cast<long long>(date.year), date.month, date.day,
                  static_cast<long long>(rest / 3600), static_cast<long long>(rest % 3600 / 60),
                  static_cast<long long>(rest % 60));
    return text.data();
}

json JobRecord::toJson() const {
    json shares = json::array();
    for (const RoomShare& room : rooms) {
        shares.push_back({{"id", room.id}, {"name", room.name}, {"cleaned", room.cleanedPercent}});
    }
    return {{"started", isoTime(startedAt)},
            {"ended", isoTime(endedAt)},
            {"seconds", seconds},
            {"rooms", shares},
            {"area_m2", cleanedSquareMetres},
            {"cleaned", cleanedPercent},
            {"ending", word(ending)},
            {"reason", reason},
            {"charges", charges},
            {"missed", missed},
            {"summary", summary()}};
}

JobRecord JobRecord::fromJson(const json& object) {
    try {
        JobRecord job;
        job.startedAt = secondsOf(object.at("started").get<std::string>());
        job.endedAt = secondsOf(object.at("ended").get<std::string>());
        job.seconds = object.at("seconds").get<std::int64_t>();
        for (const json& room : object.at("rooms")) {
            job.rooms.push_back({room.at("id").get<int>(), room.at("name").get<std::string>(),
                                 room.at("cleaned").get<int>()});
        }
        job.cleanedSquareMetres = object.at("area_m2").get<double>();
        job.cleanedPercent = object.at("cleaned").get<int>();
        job.ending = endingNamed(object.at("ending").get<std::string>());
        job.reason = object.at("reason").get<std::string>();
        job.charges = object.at("charges").get<int>();
        job.missed = object.at("missed").get<std::string>();
        return job;
    } catch (const json::exception& error) {
        throw std::invalid_argument(error.what());
    }
}

bool JobRecord::operator==(const JobRecord& other) const {
    const auto sameRooms = [&] {
        return std::equal(rooms.begin(), rooms.end(), other.rooms.begin(), other.rooms.end(),
                          [](const RoomShare& a, const RoomShare& b) {
                              return a.id == b.id && a.name == b.name &&
                                     a.cleanedPercent == b.cleanedPercent;
                          });
    };
    return startedAt == other.startedAt && endedAt == other.endedAt && seconds == other.seconds &&
           sameRooms() && cleanedSquareMetres == other.cleanedSquareMetres &&
           cleanedPercent == other.cleanedPercent && ending == other.ending &&
           reason == other.reason && charges == other.charges && missed == other.missed;
}

std::string JobRecord::summary() const {
    std::string text = word(ending);
    text += ending == Ending::done ? " in " : " after ";
    text += duration(seconds);
    if (!reason.empty()) {
        text += " (" + reason + ")";
    }
    text += ": " + squareMetres(cleanedSquareMetres) + " m\u00b2 cleaned, " +
            std::to_string(cleanedPercent) + " % of the floor" + roomShares(rooms);
    if (charges > 0) {
        text += ", " + std::to_string(charges) + (charges == 1 ? " charge" : " charges");
    }
    return missed.empty() ? text : text + "; " + missed;
}
