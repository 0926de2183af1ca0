// On Windows a console program that is double-clicked has a console window of its own already.
#include "platform/platform.h"

namespace platform {

bool restartInOwnTerminal() {
    return false;
}

}  // namespace platform
