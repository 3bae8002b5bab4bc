// SPDX-License-Identifier: MIT
#include "StateFolderFlag.h"

FlagTable::Flag StateFolderFlag::entry() {
    return FlagTable::alone(name, "DIR",
                            "keep each robot's own map and rooms in DIR/ID between\n"
                            "runs (default: $XDG_STATE_HOME/rvc-core, else\n"
                            "~/.local/state/rvc-core)");
}
