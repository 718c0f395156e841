// Chief header of the foundation: strings, printing, text archive, geometry,
// grid resampling, timers, operating-system services, threads and fault signals.
#pragma once

#include "foundation/ProcessGlobals.h"
#include "foundation/String.h"
#include "foundation/Print.h"
#include "foundation/Archive.h"
#include "foundation/Geometry.h"
#include "foundation/ReformatGrid.h"
#include "foundation/Timers.h"
#include "foundation/Os.h"
#include "foundation/Async.h"
#include "foundation/FaultSignals.h"
