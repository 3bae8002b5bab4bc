#include "FleetIds.h"

std::vector<std::string> fleetIds(const std::string& name, int robots) {
    if (robots == 1) {
        return {name};
    }
    std::vector<std::string> ids;
    for (int i = 1; i <= robots; ++i) {
        ids.push_back(name + "-" + std::to_string(i));
    }
    return ids;
}
