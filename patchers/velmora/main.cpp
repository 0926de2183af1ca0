// frpatch_velmora: turns a US or European disc image of Velmora into its French version.
#include "patchers/common/patch_run.h"
#include "patchers/velmora/velmora_releases.h"
#include "platform/platform.h"

int main() {
    if (platform::restartInOwnTerminal()) return 0;
    return runPatcher(kVelmora);
}
