// The layered-medium run modes as the run driver starts them.
#include "foundation/Print.h"
#include "run/RunControl.h"
#include "run/RunDriverInternal.h"

void RunLayeredMode(int code, CCalc25D&) {
    u_Error("\nError! The layered-medium %s mode (\"Run Computation\" = \"%s\") is not available in this "
            "build.\n",
            code == kTaskLayeredAvo ? "AVO" : "shot-gather",
            code == kTaskLayeredAvo ? "Haskel" : "HaskelModel");
}
