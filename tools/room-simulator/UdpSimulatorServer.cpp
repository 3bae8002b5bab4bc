#include "UdpSimulatorServer.h"

#include <utility>

UdpSimulatorServer::UdpSimulatorServer(std::shared_ptr<AbstractCommandHandler> handler,
                                       const std::string& address, int port)
    : served(UdpServerHub::create()->serve(std::move(handler), address, port)) {}
