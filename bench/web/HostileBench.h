#pragma once

#include <sys/types.h>

// rvc-web under attack from this machine's loopback: while 1000 silent
// connections, 200 slow heads, 200 clients holding refused streams or 32
// viewers that never read are open, how soon a page's own requests from
// fresh connections are answered and whether its stream still opens; the
// program's memory through 40 heads of 10 MB and a chunked body of 195 MiB,
// and its threads throughout. Records the figures in the GoalReport.
void runHostile(pid_t program, int port);
