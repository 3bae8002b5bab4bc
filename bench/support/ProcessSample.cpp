#include "ProcessSample.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include <unistd.h>

ProcessSample ProcessSample::of(pid_t pid) {
    ProcessSample sample;
    const std::string folder = "/proc/" + std::to_string(pid);
    std::ifstream stat(folder + "/stat");
    const std::string text((std::istreambuf_iterator<char>(stat)),
                           std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    if (close != std::string::npos) {
        // Fields after the command's name, from the third (state) on:
        // utime and stime are the 14th and 15th.
        std::istringstream fields(text.substr(close + 2));
        std::string skipped;
        for (int field = 3; field < 14 && fields >> skipped; ++field) {
        }
        unsigned long long user = 0;
        unsigned long long system = 0;
        fields >> user >> system;
        sample.cpuSeconds =
            static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
    }
    std::ifstream status(folder + "/status");
    for (std::string line; std::getline(status, line);) {
        std::istringstream words(line);
        std::string key;
        long value = 0;
        words >> key >> value;
        if (key == "VmRSS:") {
            sample.rssKiB = value;
        } else if (key == "VmHWM:") {
            sample.peakKiB = value;
        } else if (key == "Threads:") {
            sample.threads = value;
        }
    }
    return sample;
}
