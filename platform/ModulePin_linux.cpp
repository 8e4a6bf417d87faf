#include "platform/ModulePin.h"

#include <dlfcn.h>

namespace ModulePin
{
    bool keepLoaded()
    {
        // Our own file, found from one of our functions; the host may have loaded it under any name.
        Dl_info module {};

        if (dladdr (reinterpret_cast<void*> (&keepLoaded), &module) == 0 || module.dli_fname == nullptr)
            return false;

        // A reference that is never given back, to the copy already loaded, marked never to be unloaded: the
        // host's dlclose then leaves our code in place. The handle is deliberately kept by no one.
        return dlopen (module.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
    }
} // namespace ModulePin
