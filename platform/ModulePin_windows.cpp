#include "platform/ModulePin.h"

#include <windows.h>

namespace ModulePin
{
    bool keepLoaded()
    {
        // The DLL that holds this function, pinned: FreeLibrary no longer unloads it, until the process ends.
        HMODULE module = nullptr;
        return GetModuleHandleExW (GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                                   reinterpret_cast<LPCWSTR> (&keepLoaded), &module) != 0;
    }
} // namespace ModulePin
