// Rules that use the layers below them: what the layers' check allows.
#pragma once

#include "gtfs/names/text.h"
#include "gtfs/read/csv.h"
