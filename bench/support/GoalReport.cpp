#include "GoalReport.h"

#include <algorithm>
#include <iomanip>
#include <sstream>
#include <utility>

GoalReport& GoalReport::instance() {
    static GoalReport report;
    return report;
}

void GoalReport::record(Figure figure) {
    const auto existing = std::find_if(figures.begin(), figures.end(),
                                       [&](const Figure& f) { return f.name == figure.name; });
    if (existing != figures.end()) {
        *existing = std::move(figure);
    } else {
        figures.push_back(std::move(figure));
    }
}

void GoalReport::print(std::ostream& out) const {
    std::size_t nameWidth = 6;
    std::size_t valueWidth = 5;
    for (const Figure& figure : figures) {
        nameWidth = std::max(nameWidth, figure.name.size());
        valueWidth = std::max(valueWidth, figure.value.size());
    }
    const auto row = [&](const std::string& name, const std::string& value, const std::string& goal,
                         const std::string& verdict) {
        out << std::left << std::setw(static_cast<int>(nameWidth)) << name << "  " << std::right
            << std::setw(static_cast<int>(valueWidth)) << value << "  " << std::left
            << std::setw(24) << goal << "  " << verdict << '\n';
    };
    out << '\n';
    row("figure", "value", "goal", "");
    for (const Figure& figure : figures) {
        const bool hasGoal = !figure.goal.empty();
        row(figure.name, figure.value, hasGoal ? figure.goal : "-",
            hasGoal ? (figure.met ? "met" : "MISSED") : "");
    }
}

bool GoalReport::allMet() const {
    return std::all_of(figures.begin(), figures.end(), [](const Figure& f) { return f.met; });
}

std::string formatFixed(double value, int decimals) {
    std::ostringstream text;
    text << std::fixed << std::setprecision(decimals) << value;
    return text.str();
}
