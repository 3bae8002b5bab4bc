#pragma once

#include "AbstractNetwork.h"
#include "AbstractObstacleSensor.h"
#include "ObstacleReading.h"

#include <memory>

// Reads obstacles with one "FIND_OBSTACLE" request per query over its
// network. A reply is the word "OBSTACLE" and four integers (front, right,
// back, left), read as formatted stream input; anything after the fourth is
// ignored. A reply that does not read that way answers no obstacle. Built from
// a fixed reading it reports that reading; while off it reports no obstacle
// and sends nothing. Exceptions from the network pass through.
class ObstacleSensor : public AbstractObstacleSensor {
public:
    explicit ObstacleSensor(std::shared_ptr<AbstractNetwork> network);
    explicit ObstacleSensor(const ObstacleReading& reading);

    bool isOn() const override;
    void turnOn() override;
    void turnOff() override;
    ObstacleReading findObstacle() override;

private:
    std::shared_ptr<AbstractNetwork> network;
};
