// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <functional>

// Polls `condition` every 20 ms until it holds or `timeout` has passed;
// whether it held. For what gives no notice when it changes (a file that
// another process writes, a count kept by a server).
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout);
