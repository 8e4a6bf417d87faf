#include "shared/capture/PassThroughProcessor.h"

#include "shared/capture/PassThroughBuses.h"

PassThroughProcessor::PassThroughProcessor (CaptureEngine& engine, ExportEnd exportEndToUse)
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , captureEngine (engine)
    , exportEnd (exportEndToUse)
{
}

bool PassThroughProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return PassThroughBuses::isSupported (layouts);
}

// The VST3 wrapper repeats the flag with every block: only its change from set to clear ends a capture,
// or an export recognised by its render speed would be stopped by the next real-time block.
// Exchanged rather than read and then written: the host's set-up call and the audio thread may set the
// flag at once, and each drop from set to clear must be seen by exactly one of them. A repeated value
// changes nothing, so it skips the exchange, a locked instruction on every block.
void PassThroughProcessor::setNonRealtime (bool isNonRealtime) noexcept
{
    AudioProcessor::setNonRealtime (isNonRealtime);

    if (nonRealtimeFlag.load (std::memory_order_relaxed) != isNonRealtime)
        endExportCaptureWhenFlagDrops (nonRealtimeFlag.exchange (isNonRealtime), isNonRealtime);
}

void PassThroughProcessor::setHostBouncing (bool isBouncing) noexcept
{
    endExportCaptureWhenFlagDrops (hostBouncing.exchange (isBouncing), isBouncing);
}

bool PassThroughProcessor::isExportBlock (bool isPlaying) const noexcept
{
    return nonRealtimeFlag.load() || (hostBouncing.load() && isPlaying);
}

void PassThroughProcessor::endExportCaptureWhenFlagDrops (bool oldFlagValue, bool newFlagValue) noexcept
{
    if (! oldFlagValue || newFlagValue || ! captureEngine.wasStartedByExport())
        return;

    // Only a capture that export detection started ends with the host's render; a manual take does not.
    if (exportEnd == ExportEnd::anyExportCapture || captureEngine.getState() == CaptureEngine::capturing)
        captureEngine.requestStop();
}
