#pragma once

#include "platform/Clock.h"
#include "platform/Folders.h"
#include "platform/HostIdentity.h"

/** The outside world as one plug-in instance sees it: its clock, its folders and its host.
    Plug-ins use the real system; tests pass their own.
*/
struct Environment
{
    const Clock& clock;
    const Folders& folders;
    const HostIdentity& host;

    /** The real machine, shared by every instance of the module. */
    static const Environment& system();
};
