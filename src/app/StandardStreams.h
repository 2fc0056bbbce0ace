// The standard streams of a program started with some of them closed.
//
// A parent may start the program with descriptor 0, 1 or 2 closed (a
// service manager, a script's "<&- >&- 2>&-"). The first files the program
// opens would then take those numbers: its messages would go into its own
// signal pipe or display connection, and input would be read from them.

#pragma once

// Opens each of the descriptors 0 to 2 that is closed on /dev/null, so that
// the program runs as with them open. Makes no allocation and calls only the
// system, so that it may run before anything else in the process is set up.
void OpenClosedStandardStreams();
