// Joining of the shots' snapshot files into one file of one block per shot.
#include <cstdio>
#include <string>

#include "foundation/Print.h"
#include "run/FileNames.h"
#include "run/ResultFiles.h"
#include "run/RunControl.h"
#include "run/RunGlobals.h"
#include "tracefiles/SdsPC.h"

// Looks through shots 1 to lastShot for a first snapshot file and, when there is one, has CSdsPC
// write the joined file. Finding none counts as success, so such a run goes on without a joined
// file. The search starts at shot 1 even when the run begins later, whereas deletion covers
// firstShot to lastShot.
bool sim25d_join_snaps(CCalc25D&, int firstShot, int lastShot) {
    u_Print("\nsim25d_join_snaps started\n-----------------------------------------\n");
    const std::string joined = GetSnapFileName(pszComp[0], -1).GetString();
    bool any = false;
    for (int s = 1; s <= lastShot && !any; ++s)
        any = s_FileExists(GetSnapFileName(pszComp[0], s).GetString());
    if (!any) {
        u_Print("sim25d_join_snaps: no snapshot file of shots 1 to %d; '%s' is not written.\n", lastShot,
                joined.c_str());
        return true;
    }
    CSdsPC file;
    if (!file.OnSaveNQvf2QVF(joined.c_str(), lastShot)) {
        u_Print("sim25d_join_snaps %s\n", "failed");
        u_Error("Error! The joined snapshot file '%s' cannot be written; the snapshot files of the shots are "
                "kept.\n",
                joined.c_str());
        return false;
    }
    // Deletion comes after the joined file is written; a failed join has already returned, with
    // the shots' files kept.
    if (g_bDeleteOriginalQVFs)
        for (int s = firstShot; s <= lastShot; ++s)
            RemoveWithSideFiles(GetSnapFileName(pszComp[0], s).GetString());
    u_Print("sim25d_join_snaps %s\n", "succeeded");
    return true;
}
