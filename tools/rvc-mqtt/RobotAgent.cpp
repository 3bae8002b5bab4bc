#include "RobotAgent.h"

#include <stdexcept>
#include <utility>

RobotAgent::RobotAgent(std::string id, Room room)
    : name(std::move(id)), simulator(std::make_shared<RoomSimulator>(std::move(room))),
      server(std::make_unique<UdpSimulatorServer>(simulator, "127.0.0.1", 0)),
      client(std::make_shared<SimulatorClient>(server->address(), server->port())) {
    if (client->sendSync("PING") != "OK") {
        throw std::runtime_error("the simulator of robot " + name + " does not answer");
    }
    robot = std::make_unique<SimulatedRobot>(client);
}

void RobotAgent::apply(RobotCommand command) {
    paused = command == RobotCommand::pause;
    switch (command) {
    case RobotCommand::start:
        robot->start();
        break;
    case RobotCommand::stop:
    case RobotCommand::pause:
        robot->stopCleaning();
        break;
    case RobotCommand::powerOn:
        robot->powerOn();
        break;
    case RobotCommand::returnToBase:
    case RobotCommand::powerOff:
        robot->powerOff();
        break;
    }
}

RobotStatus RobotAgent::status() {
    simulatorAnswers = client->sendSync("PING") == "OK";
    return statusAsLastAnswered();
}

RobotStatus RobotAgent::statusAsLastAnswered() const {
    RobotStatus status;
    status.on = robot->isOn();
    status.activity =
        RobotStatus::activityOf(simulatorAnswers, status.on, robot->isCleaning(), paused);
    if (status.activity == RobotStatus::Activity::error) {
        status.failure = "the simulator does not answer";
    }
    status.cleanedPercent = simulator->picture().cleanedPercent();
    status.suction = robot->readings().suction;
    status.dust = robot->readings().dust;
    return status;
}
