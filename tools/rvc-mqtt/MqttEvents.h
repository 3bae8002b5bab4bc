#pragma once

#include "EventDescriptor.h"
#include "MqttListener.h"

#include <mutex>
#include <string>
#include <vector>

// Hands what the connection's network thread reports to the thread that
// drives the robots: the listener's calls become events in a queue, and a
// descriptor that poll() sees readable while events wait. Thread-safe.
class MqttEvents : public MqttListener {
public:
    struct Event {
        enum class Kind {
            connected,
            disconnected,
            unreachable,
            refused,
            failed,
            message,
            problem,
            drained,
            ready
        };
        Kind kind = Kind::connected;
        std::string topic; // of a message, a problem or a ready()
        std::string text;  // the payload, or the reason
        bool retained = false;
    };

    // Throws std::system_error when no descriptor can be had.
    MqttEvents();

    int descriptor() const { return readable.descriptor(); }
    // Every event waiting, oldest first; the descriptor is quiet afterwards
    // until the next one.
    std::vector<Event> take();

    void connected() override;
    void disconnected(const std::string& reason) override;
    void unreachable(const std::string& reason) override;
    void refused(const std::string& reason) override;
    void failed(const std::string& reason) override;
    void message(const std::string& topic, const std::string& payload, bool retained) override;
    void problem(const std::string& topic, const std::string& text) override;
    void drained() override;
    void ready(const std::string& topic) override;

private:
    void push(Event event);

    EventDescriptor readable;
    std::mutex mutex;
    std::vector<Event> waiting;
};
