// frpatch_elvane: turns a US or European disc image of Elvane into its French version.
#include "patchers/common/patch_run.h"
#include "patchers/elvane/elvane_releases.h"
#include "platform/platform.h"

int main() {
    if (platform::restartInOwnTerminal()) return 0;
    return runPatcher(kElvane);
}
