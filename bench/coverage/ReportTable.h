// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <iomanip>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

// The coverage report's tables, as a person reads them. Plain functions and
// values.
namespace coverage_report {

inline std::string fixed(double value, int decimals) {
    std::ostringstream text;
    text << std::fixed << std::setprecision(decimals) << value;
    return text.str();
}

// Writes one goal's line; returns whether it was met.
inline bool goal(std::ostream& out, bool met, const std::string& what,
                 const std::string& measured) {
    out << (met ? "met     " : "MISSED  ") << what << " (" << measured << ")\n";
    return met;
}

// A row of cells, each padded to its column's width.
class Table {
public:
    explicit Table(std::vector<std::size_t> widths) : widths(std::move(widths)) {}

    void row(std::ostream& out, const std::vector<std::string>& cells) const {
        for (std::size_t column = 0; column < cells.size(); ++column) {
            const std::size_t width = column < widths.size() ? widths[column] : 0;
            out << (column == 0 ? std::left : std::right) << std::setw(static_cast<int>(width))
                << cells[column] << (column + 1 < cells.size() ? "  " : "\n");
        }
    }

private:
    std::vector<std::size_t> widths;
};

} // namespace coverage_report
