#pragma once

#include <string>

// Whether `reply` answers `request` as the simulator does: printable text of
// words apart by single blanks, no longer than the longest answer there is
// (a row of 200 cells), starting with the keyword of its answer (OK to a
// command, OBSTACLE, DUST, STATUS, ROW) or with ERROR. Anything else - bytes
// that are garbage, a datagram cut at the client's limit, a reply meant for
// another request - is no answer, and a simulator that gives only such
// replies is as good as silent. A request this does not know takes any
// well-formed reply.
bool isAnswerTo(const std::string& request, const std::string& reply);
