/*
 * Wires the real clock, folders and host identity into one Environment, built on first use and
 * shared by every caller.
 */
#include "platform/Environment.h"

#include "platform/SystemClock.h"
#include "platform/SystemFolders.h"
#include "platform/SystemHostIdentity.h"

const Environment& Environment::system()
{
    static const SystemClock clock;
    static const SystemFolders folders;
    static const SystemHostIdentity host;
    // Constructed after its parts, so it is destroyed before them and its references never outlive
    // what they name.
    static const Environment environment { clock, folders, host };
    return environment;
}
