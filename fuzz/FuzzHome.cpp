// Every fuzz target runs on a home folder of its own, made before libFuzzer
// starts and removed when the run ends: the code it drives may make folders
// and files in the program's home folder, named after whatever the input
// held.

#include "PrivateHome.h"

namespace
{

const TPrivateHome Home;

} // namespace
