// SPDX-License-Identifier: MIT
#include "KeptJob.h"

#include <sstream>
#include <utility>

namespace {

constexpr const char* formatName = "rvc-core job";
const char* const startsAnew = "the next start begins a new job";

// The text's lines one at a time, each a keyword and whole numbers.
class Lines {
public:
    explicit Lines(const std::string& text) : input(text) {}

    std::string next() {
        std::string line;
        if (!std::getline(input, line) || input.eof()) {
            throw JobFile::Refused(number == 0 ? "empty"
                                               : "cut short after line " + std::to_string(number));
        }
        ++number;
        return line;
    }
    // A line of `keyword` and numbers: `count` of them, or any number when -1.
    std::vector<long long> numbers(const std::string& keyword, int count = -1) {
        std::istringstream line(next());
        std::string word;
        if (!keyword.empty()) {
            line >> word;
        }
        std::vector<long long> values;
        for (long long value = 0; line >> value;) {
            values.push_back(value);
        }
        const bool counted = count < 0 || values.size() == static_cast<std::size_t>(count);
        if (word != keyword || !line.eof() || !counted) {
            refuse("not \"" + keyword + "\" and its numbers");
        }
        return values;
    }
    bool atEnd() { return input.peek() == std::char_traits<char>::eof(); }
    [[noreturn]] void refuse(const std::string& why) const {
        throw JobFile::Refused("line " + std::to_string(number) + ": " + why);
    }

private:
    std::istringstream input;
    int number = 0;
};

void readHeader(Lines& lines) {
    std::istringstream header(lines.next());
    std::string first;
    std::string second;
    int found = 0;
    if (!(header >> first >> second >> found) || first + " " + second != formatName ||
        !(header >> std::ws).eof()) {
        throw JobFile::Refused(std::string("not a kept job (no \"") + formatName + " N\" first)");
    }
    if (found != JobFile::version) {
        throw JobFile::Refused("version " + std::to_string(found) + ", where this program reads " +
                               std::to_string(JobFile::version));
    }
}

JobFile::Kept readJob(Lines& lines) {
    JobFile::Kept kept;
    for (const long long id : lines.numbers("rooms")) {
        kept.job.rooms.push_back(static_cast<int>(id));
    }
    kept.job.startedAt = lines.numbers("started", 1)[0];
    kept.job.cleaning = std::chrono::milliseconds(lines.numbers("cleaning", 1)[0]);
    kept.job.charges = static_cast<int>(lines.numbers("charges", 1)[0]);
    const long long count = lines.numbers("cleaned", 1)[0];
    if (count < 0 || count > static_cast<long long>(JobFile::maxCells)) {
        lines.refuse("no count of cells");
    }
    for (long long index = 0; index < count; ++index) {
        const std::vector<long long> cell = lines.numbers("", 2);
        kept.cleaned.push_back({static_cast<int>(cell[0]), static_cast<int>(cell[1])});
    }
    return kept;
}

} // namespace

std::string JobFile::format(const std::optional<Kept>& kept) {
    std::ostringstream text;
    text << formatName << ' ' << version << '\n';
    if (!kept) {
        text << "none\n";
        return text.str();
    }
    text << "rooms";
    for (const int id : kept->job.rooms) {
        text << ' ' << id;
    }
    text << "\nstarted " << kept->job.startedAt << "\ncleaning " << kept->job.cleaning.count()
         << "\ncharges " << kept->job.charges << "\ncleaned " << kept->cleaned.size() << '\n';
    for (const KnownRooms::Cell& cell : kept->cleaned) {
        text << cell.x << ' ' << cell.y << '\n';
    }
    return text.str();
}

std::optional<JobFile::Kept> JobFile::parse(const std::string& text) {
    Lines lines(text);
    readHeader(lines);
    std::optional<Kept> kept;
    if (text.compare(text.find('\n') + 1, std::string::npos, "none\n") == 0) {
        lines.next();
    } else {
        kept = readJob(lines);
    }
    if (!lines.atEnd()) {
        lines.refuse("more than a job");
    }
    return kept;
}

std::vector<KnownRooms::Cell> JobFile::cleanedOf(const OwnMap& map) {
    std::vector<KnownRooms::Cell> cells;
    for (int y = 0; y < map.height; ++y) {
        for (int x = 0; x < map.width; ++x) {
            if (map.at(x, y) == OwnMap::Cell::cleaned) {
                cells.push_back({x - map.start.x, y - map.start.y});
            }
        }
    }
    return cells;
}

OwnMap JobFile::withCleaned(OwnMap map, const std::vector<KnownRooms::Cell>& cells) {
    for (const KnownRooms::Cell& cell : cells) {
        const int x = map.start.x + cell.x;
        const int y = map.start.y + cell.y;
        if (map.at(x, y) == OwnMap::Cell::floor) {
            map.cells[static_cast<std::size_t>(y) * static_cast<std::size_t>(map.width) +
                      static_cast<std::size_t>(x)] = OwnMap::Cell::cleaned;
        }
    }
    return map;
}

KeptJob::KeptJob(std::shared_ptr<StateFolder> folder, std::ostream& notices)
    : file(std::move(folder), fileName, maxFileBytes, notices) {
    const std::optional<std::string> text = file.read(startsAnew);
    if (!text) {
        return;
    }
    try {
        kept = JobFile::parse(*text);
    } catch (const JobFile::Refused& refused) {
        file.refuse(refused.what(), startsAnew);
    }
}

std::optional<JobFile::Kept> KeptJob::job() const {
    const std::lock_guard<std::mutex> lock(mutex);
    return kept;
}

void KeptJob::keep(const rvc_core::detail::JobLedger::Open& job, const OwnMap& map) {
    write(JobFile::Kept{job, JobFile::cleanedOf(map)});
}

void KeptJob::clear() {
    write(std::nullopt);
}

void KeptJob::write(const std::optional<JobFile::Kept>& next) {
    const std::lock_guard<std::mutex> lock(mutex);
    kept = next;
    file.write(JobFile::format(kept), "interrupted jobs are no longer kept");
}
