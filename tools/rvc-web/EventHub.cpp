#include "EventHub.h"

#include <algorithm>
#include <utility>

EventHub::EventHub(std::size_t maxStreams) : maxStreams(maxStreams) {}

std::string EventHub::format(const std::string& name, const std::string& data) {
    std::string text = "event: " + name + "\n";
    std::size_t start = 0;
    while (start <= data.size()) {
        std::size_t end = data.find('\n', start);
        if (end == std::string::npos) {
            end = data.size();
        }
        // A last line end ends the data, it does not add an empty line to it.
        if (end == data.size() && start == end && start != 0) {
            break;
        }
        text.append("data: ").append(data, start, end - start).append("\n");
        start = end + 1;
    }
    return text + "\n";
}

void EventHub::publish(const std::string& name, const std::string& data) {
    auto frame = std::make_shared<const std::string>(format(name, data));
    {
        const std::lock_guard<std::mutex> lock(mutex);
        const auto kept = std::find_if(latest.begin(), latest.end(),
                                       [&](const Latest& entry) { return entry.name == name; });
        if (kept == latest.end()) {
            latest.push_back({name, std::move(frame), 1});
        } else {
            kept->frame = std::move(frame);
            ++kept->version;
        }
    }
    tellListener();
}

void EventHub::setListener(Listener replacement) {
    const std::lock_guard<std::mutex> lock(listenerMutex);
    listener = std::move(replacement);
}

void EventHub::tellListener() {
    const std::lock_guard<std::mutex> lock(listenerMutex);
    if (listener) {
        listener();
    }
}

std::unique_ptr<EventHub::Stream> EventHub::open() {
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (closed || streams >= maxStreams) {
            return nullptr;
        }
        ++streams;
    }
    return std::unique_ptr<Stream>(new Stream(*this));
}

void EventHub::close() {
    {
        const std::lock_guard<std::mutex> lock(mutex);
        closed = true;
    }
    tellListener();
}

std::size_t EventHub::openStreams() const {
    const std::lock_guard<std::mutex> lock(mutex);
    return streams;
}

void EventHub::release() {
    const std::lock_guard<std::mutex> lock(mutex);
    --streams;
}

EventHub::Stream::Stream(EventHub& hub) : hub(hub) {}

EventHub::Stream::~Stream() {
    hub.release();
}

std::optional<std::vector<EventHub::Frame>> EventHub::Stream::next() {
    const std::lock_guard<std::mutex> lock(hub.mutex);
    if (hub.closed) {
        return std::nullopt;
    }
    std::vector<Frame> frames;
    written.resize(hub.latest.size(), 0);
    for (std::size_t i = 0; i < hub.latest.size(); ++i) {
        if (written[i] != hub.latest[i].version) {
            frames.push_back(hub.latest[i].frame);
            written[i] = hub.latest[i].version;
        }
    }
    return frames;
}
