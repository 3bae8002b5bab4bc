// Answers each synchronous exchange of a SimulatorClient with an arbitrary
// datagram from a loopback fake simulator, and checks what sendSync makes of
// it: at most 255 bytes, no line end at the end, and exactly the first bytes
// of the datagram without their trailing carriage returns and line feeds.

#include "FakeSimulator.h"
#include "LineEnds.h"
#include "SimulatorClient.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace {

constexpr std::size_t replyLimit = 255;

// A fake simulator and a client of it. The simulator records every datagram,
// so the pair is replaced now and then to keep the memory bounded.
class ReplyBench {
public:
    ReplyBench() : simulator(FakeSimulator::silent()), client("127.0.0.1", simulator.port()) {}

    std::string exchange(const std::string& datagram) {
        simulator.setResponder(FakeSimulator::replyWith(datagram));
        return client.sendSync("STATUS");
    }

private:
    FakeSimulator simulator; // declared first: outlives the client
    SimulatorClient client;
};

std::string trimmedPrefix(const std::string& datagram) {
    return std::string(withoutTrailingLineEnds(std::string_view(datagram).substr(0, replyLimit)));
}

void require(bool condition, const char* what, const std::string& reply, std::size_t size) {
    if (!condition) {
        std::fprintf(stderr, "simulator reply: %s (reply of %zu bytes to a datagram of %zu)\n",
                     what, reply.size(), size);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr unsigned exchangesPerBench = 4096;
    static std::unique_ptr<ReplyBench> bench;
    static unsigned exchanges = 0;
    if (!bench || ++exchanges % exchangesPerBench == 0) {
        bench.reset();
        bench = std::make_unique<ReplyBench>();
    }

    const std::string datagram(reinterpret_cast<const char*>(data), size);
    const std::string reply = bench->exchange(datagram);

    require(reply.size() <= replyLimit, "longer than 255 bytes", reply, size);
    require(reply.empty() || (reply.back() != '\n' && reply.back() != '\r'), "ends in a line end",
            reply, size);
    require(datagram.compare(0, reply.size(), reply) == 0, "not a prefix of the datagram", reply,
            size);
    require(reply == trimmedPrefix(datagram), "not the datagram's trimmed first bytes", reply,
            size);
    return 0;
}
