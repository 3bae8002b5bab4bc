#pragma once

#include <string>
#include <utility>
#include <vector>

// Where one robot's messages go. The robot's own topics sit under rvc/ID/;
// its discovery configs under the discovery prefix; the availability topic
// is the program's, shared by all its robots, since one connection has one
// last will.
struct RobotTopics {
    RobotTopics(std::string robot, std::string discoveryPrefix, std::string availabilityTopic)
        : id(std::move(robot)), prefix(std::move(discoveryPrefix)),
          availability(std::move(availabilityTopic)), state("rvc/" + id + "/state"),
          command("rvc/" + id + "/command"), power("rvc/" + id + "/power/set"),
          map("rvc/" + id + "/map"), cleanRooms("rvc/" + id + "/rooms/clean"),
          renameRooms("rvc/" + id + "/rooms/rename") {}

    // The program's availability topic for the robots of --id NAME.
    static std::string availabilityOf(const std::string& name) {
        return "rvc/" + name + "/availability";
    }
    // Home Assistant's own availability, its birth and last will.
    static std::string homeAssistantStatus(const std::string& discoveryPrefix) {
        return discoveryPrefix + "/status";
    }

    std::string id;
    std::string prefix;
    std::string availability;
    std::string state;
    std::string command;
    std::string power;
    std::string map;
    // The room commands: a JSON list of room ids to clean, as Home
    // Assistant's clean_segments_command_topic sends it, and a JSON object of
    // new names by room id.
    std::string cleanRooms;
    std::string renameRooms;

    // Every topic the program takes commands on.
    std::vector<std::string> commandTopics() const {
        return {command, power, cleanRooms, renameRooms};
    }
};
