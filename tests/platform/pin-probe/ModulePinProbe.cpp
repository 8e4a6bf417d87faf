#include "platform/ModulePin.h"

// A module of its own for the pin's tests, which load and unload it as a host does a plug-in.
#if defined(_WIN32)
#define VELMORA_PROBE_ENTRY extern "C" __declspec(dllexport)
#else
#define VELMORA_PROBE_ENTRY extern "C" __attribute__ ((visibility ("default")))
#endif

VELMORA_PROBE_ENTRY int velmoraKeepProbeLoaded()
{
    return ModulePin::keepLoaded() ? 1 : 0;
}
