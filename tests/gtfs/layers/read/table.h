// A reader that reaches up into the plan: what the layers' check refuses.
#pragma once

#include "gtfs/plan/files.h"
#include "gtfs/read/csv.h"
