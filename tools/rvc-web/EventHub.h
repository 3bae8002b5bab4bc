#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The fan-out of Server-Sent Events to the page's streams. It keeps the
// latest event of each name, formatted once for every stream; publishing
// replaces it and wakes the streams, and each stream writes what it has not
// written yet. A viewer that reads slowly misses values in between and holds
// up nobody: publishing never waits for a stream.
//
// A stream never waits: the listener tells its server that there is
// something new, and the server asks the stream for it.
//
// Thread-safe. At most `maxStreams` streams are open at once.
class EventHub {
public:
    using Frame = std::shared_ptr<const std::string>;

    // One viewer's place in the hub; its destructor frees the place.
    class Stream {
    public:
        virtual ~Stream();
        Stream(const Stream&) = delete;
        Stream& operator=(const Stream&) = delete;
        Stream(Stream&&) = delete;
        Stream& operator=(Stream&&) = delete;

        // The events this stream has not written (perhaps none), at once;
        // nothing once the hub is closed.
        std::optional<std::vector<Frame>> next();

    private:
        friend class EventHub;
        explicit Stream(EventHub& hub);

        EventHub& hub;
        std::vector<std::uint64_t> written; // the version of each kind written
    };

    explicit EventHub(std::size_t maxStreams);
    virtual ~EventHub() = default;
    EventHub(const EventHub&) = delete;
    EventHub& operator=(const EventHub&) = delete;
    EventHub(EventHub&&) = delete;
    EventHub& operator=(EventHub&&) = delete;

    // Replaces the latest event named `name` (a word) with `data`.
    void publish(const std::string& name, const std::string& data);
    // A new stream, or null when `maxStreams` are open or the hub is closed.
    std::unique_ptr<Stream> open();
    // Ends every stream and refuses new ones.
    void close();
    // Called after every publish and on close, on the caller's thread; it
    // must return quickly and must not call setListener(). Replaces any
    // earlier one once a call under way has returned; an empty one removes it.
    using Listener = std::function<void()>;
    void setListener(Listener replacement);
    std::size_t openStreams() const;

    // "event: NAME" and one "data:" line for each line of `data`.
    static std::string format(const std::string& name, const std::string& data);

private:
    struct Latest {
        std::string name;
        Frame frame;
        std::uint64_t version = 0;
    };

    void release();
    void tellListener();

    const std::size_t maxStreams;
    mutable std::mutex mutex;
    std::vector<Latest> latest;
    std::size_t streams = 0;
    bool closed = false;
    // Held while the listener runs, so that replacing it waits for a call.
    std::mutex listenerMutex;
    Listener listener;
};
