#pragma once

#include <sys/types.h>

// What /proc says of another process: the CPU time it has used so far, its
// resident memory now and at its peak, and its threads. Zeros for a process
// that is gone.
struct ProcessSample {
    double cpuSeconds = 0; // user and system time
    long rssKiB = 0;
    long peakKiB = 0;
    long threads = 0;

    static ProcessSample of(pid_t pid);
};
