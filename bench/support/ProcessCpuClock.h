#pragma once

// CPU time used by all threads of this process (CLOCK_PROCESS_CPUTIME_ID).
// Throws std::system_error when the clock cannot be read.
double processCpuSeconds();
