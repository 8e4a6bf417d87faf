#include "lanecast/LanecastProcessor.h"
#include "tests/fuzz/FuzzJuce.h"
#include "tests/support/TestEnvironment.h"

// The state a DAW project holds for a Lanecast instance, handed to the processor as the host restores it.

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    FuzzJuce::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* bytes, std::size_t size)
{
    // One instance for the whole run, as a host keeps one while it loads project after project.
    static auto* const environment = new TestEnvironment();
    static auto* const processor = new LanecastProcessor (*environment);

    FuzzJuce::restoreState (*processor, bytes, size);
    return 0;
}
