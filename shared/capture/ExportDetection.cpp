#include "shared/capture/ExportDetection.h"

ExportDetection::Block ExportDetection::observe (bool isPlaying, bool offline, int frames, double sampleRate,
                                                 bool timeEveryOnlineBlock, const Clock& clock) noexcept
{
    Block block;
    block.offlineEdge = offline && ! lastOffline;
    lastOffline = offline;

    if (block.offlineEdge)
    {
        ++offlinePasses;
        ++offlineEdges;
    }

    // The detector times only a playing, online transport, so an idle engine reads the clock only then: a
    // stopped track pays for no clock read, nor does an offline render.
    const auto timed = RenderSpeedDetector::isTimed (isPlaying, offline) || (timeEveryOnlineBlock && ! offline);
    const auto now = timed ? clock.getMillisecondCounterHiRes() : 0.0;
    block.step = speed.process (isPlaying, offline, frames, sampleRate, now);
    block.speedState = speed.getState();

    if (block.step.verdictReached)
    {
        lastSpeed.store (block.step.speed);
        lastVerdictExport.store (block.isExportSpeed());
        ++verdictCount;

        if (block.isExportSpeed())
            ++offlinePasses;
    }

    return block;
}
