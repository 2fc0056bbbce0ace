#include "Program.h"
#include "StandardStreams.h"

namespace
{

// Before the initialisation of every library and of the program's own
// objects, any of which may open a file: a closed standard stream is given
// /dev/null first, so that no file of the program takes its number.
void OpenStandardStreamsFirst(int, char **, char **)
{
    OpenClosedStandardStreams();
}

using TPreinit = void (*)(int, char **, char **);
__attribute__((section(".preinit_array"), used)) const TPreinit StandardStreamsFirst =
    OpenStandardStreamsFirst;

} // namespace

int main(int argc, char **argv)
{
    return RunProgram(argc, argv);
}
