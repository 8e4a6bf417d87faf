#pragma once

/** Keeps the plug-in's own module (its shared library, its DLL) in the process until the process ends, even
    after the host unloads it: for a thread of ours that has to outlive the plug-in, so that the code it
    still runs is never taken away under it.
*/
namespace ModulePin
{
    /** True once the module holding this function can no longer be unloaded (also when it already could
        not); false when the system refused. Any thread; calling it again does no harm.
    */
    bool keepLoaded();
} // namespace ModulePin
