// The deliverables of the build, for tests compiled with QH_DELIVERABLES (their names,
// separated by commas).
#pragma once

#include <sstream>
#include <string>
#include <vector>

inline std::vector<std::string> deliverables() {
    std::vector<std::string> names;
    std::stringstream list(QH_DELIVERABLES);
    std::string name;
    while (std::getline(list, name, ','))
        if (!name.empty()) names.push_back(name);
    return names;
}
