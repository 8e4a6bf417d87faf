#include "shared/capture/CaptureEngine.h"

#include "shared/capture/StartTrim.h"

bool CaptureEngine::trimStart (juce::int64 frames)
{
    // The writer is idle once finished; holding the lock keeps readers from copying a half-updated record.
    const juce::ScopedLock lock (resultLock);

    if (state.load() != finished || frames <= 0 || frames >= result.samples)
        return false;

    if (! trimWavStartInPlace (result.file, frames) && ! trimWavStartByCopy (result.file, frames, result.bitsPerSample))
        return false;

    trimResultStart (result, frames);
    return true;
}
