// The host's own clock: the local date and time of day.
#pragma once

#include "console/host.h"

namespace quaywise {

// The local calendar date and time of day now, to the microsecond.
HostClock localclock();

}  // namespace quaywise
