#include "TCPNetwork.h"

TCPNetwork::TCPNetwork(const std::string& /*host*/, int /*port*/) {}

void TCPNetwork::connect() {}

void TCPNetwork::send(const std::string& /*message*/) {}

std::string TCPNetwork::request(const std::string& /*message*/) {
    return {};
}
