#pragma once

// What both programs do first, before any descriptor or thread of their own:
// descriptors 0 to 2 that are closed get /dev/null, so that no socket or
// file opened later becomes standard output by accident; and SIGPIPE is
// ignored, so that output to a closed pipe fails as a write (and the program
// stops what it controls) instead of killing the process. False when
// /dev/null cannot be opened.
bool prepareStandardDescriptors() noexcept;

// Whether `descriptor` is open; asked before the above, it tells a program
// whose output is all it does that its standard output was closed.
bool isOpenDescriptor(int descriptor) noexcept;
