#include "MqttEvents.h"

#include <utility>

MqttEvents::MqttEvents() = default;

std::vector<MqttEvents::Event> MqttEvents::take() {
    readable.clear();
    const std::lock_guard<std::mutex> lock(mutex);
    return std::exchange(waiting, {});
}

void MqttEvents::push(Event event) {
    {
        const std::lock_guard<std::mutex> lock(mutex);
        waiting.push_back(std::move(event));
    }
    readable.notify();
}

void MqttEvents::connected() {
    push({Event::Kind::connected, {}, {}, false});
}

void MqttEvents::disconnected(const std::string& reason) {
    push({Event::Kind::disconnected, {}, reason});
}

void MqttEvents::unreachable(const std::string& reason) {
    push({Event::Kind::unreachable, {}, reason});
}

void MqttEvents::refused(const std::string& reason) {
    push({Event::Kind::refused, {}, reason});
}

void MqttEvents::failed(const std::string& reason) {
    push({Event::Kind::failed, {}, reason});
}

void MqttEvents::message(const std::string& topic, const std::string& payload, bool retained) {
    push({Event::Kind::message, topic, payload, retained});
}

void MqttEvents::problem(const std::string& topic, const std::string& text) {
    push({Event::Kind::problem, topic, text});
}

void MqttEvents::drained() {
    push({Event::Kind::drained, {}, {}});
}

void MqttEvents::ready(const std::string& topic) {
    push({Event::Kind::ready, topic, {}});
}
