// The layered-medium run modes as the run driver starts them.
#include "layered/Haskel.h"
#include "run/RunControl.h"
#include "run/RunDriverInternal.h"

void RunLayeredMode(int code, CCalc25D& calc) {
    const bool avo = code == kTaskLayeredAvo;
    const int result = avo ? HaskTask() : HaskelProgModelling(calc);
    // Every process ends the run the same way: with the mode's code after
    // success, like a thrown error (exit code 1) after a failure anywhere.
    if (AllSucceeded(result == 0)) return;
    throw avo ? "\nError! The layered-medium AVO mode failed; no \"resultAVO.3av\" was written.\n"
              : "\nError! The layered-medium shot-gather mode failed; its gathers are incomplete.\n";
}
