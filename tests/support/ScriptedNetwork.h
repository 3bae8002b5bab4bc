#pragma once

#include "AbstractNetwork.h"

#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// A network that answers every request with a scripted reply and records
// what it was asked. connect() and send() are recorded too, as a device
// must never call them.
class ScriptedNetwork final : public AbstractNetwork {
public:
    explicit ScriptedNetwork(std::string reply = {}) : reply(std::move(reply)) {}

    void connect() override { record("connect"); }
    void send(const std::string& message) override { record("send " + message); }
    std::string request(const std::string& message) override {
        record("request " + message);
        const std::lock_guard<std::mutex> lock(mutex);
        return reply;
    }

    void setReply(std::string text) {
        const std::lock_guard<std::mutex> lock(mutex);
        reply = std::move(text);
    }

    std::vector<std::string> calls() const {
        const std::lock_guard<std::mutex> lock(mutex);
        return log;
    }

private:
    void record(std::string call) {
        const std::lock_guard<std::mutex> lock(mutex);
        log.push_back(std::move(call));
    }

    mutable std::mutex mutex;
    std::string reply;
    std::vector<std::string> log;
};
