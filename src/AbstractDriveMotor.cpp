#include "AbstractDriveMotor.h"

// The interface is defined in its header; this source lets the build check
// that the header stands alone.
