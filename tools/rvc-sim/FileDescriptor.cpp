#include "FileDescriptor.h"

#include <unistd.h>

FileDescriptor::~FileDescriptor() {
    if (descriptor >= 0) {
        // Nothing useful is left to do when close fails: the descriptor is
        // gone either way on Linux.
        ::close(descriptor);
    }
}
