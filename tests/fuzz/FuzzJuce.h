#pragma once

#include <cstddef>
#include <cstdint>

/** libFuzzer's two entry points, which every target defines. */
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* bytes, std::size_t size);

/*  What every fuzz target needs of JUCE: an initialised JUCE whose message thread is the fuzzing thread,
    and a way to run what an input posted to it before the next input starts.
*/
namespace FuzzJuce
{
    /** Called from LLVMFuzzerInitialize; JUCE then stays initialised for the life of the process. */
    void initialise();

    /** Dispatches every message posted so far, such as a restored state's callAsync, without waiting. */
    void dispatchPendingMessages();
} // namespace FuzzJuce
