#include "modules/framework/Peaq.h"

// The model itself is not in yet: every run reports failure.
bool RunPeaq(const Wav*, const Wav*, double, int, ProgressSink*, PeaqResult*) { return false; }
