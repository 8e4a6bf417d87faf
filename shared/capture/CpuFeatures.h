#pragma once

#include <juce_core/juce_core.h>

/** What the processor offers beyond the build's baseline, asked once when the module loads: never on the
    audio thread. Code for these features is compiled per function (target attributes) and chosen here.
*/
namespace CpuFeatures
{
#if JUCE_INTEL
    inline const bool hasAvx = []
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx") != 0;
    }();

    inline const bool hasAvx512 = []
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx512f") != 0 && __builtin_cpu_supports ("avx512dq") != 0;
    }();
#endif
} // namespace CpuFeatures
