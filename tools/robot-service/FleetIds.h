#pragma once

#include <string>
#include <vector>

// The ids of a program's robots: `name` itself for one robot, else NAME-1 to
// NAME-N for `robots` of them.
std::vector<std::string> fleetIds(const std::string& name, int robots);
