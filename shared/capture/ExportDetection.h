#pragma once

#include "platform/Clock.h"
#include "shared/capture/RenderSpeedDetector.h"

#include <atomic>

/** What the host's passes say about exports, block by block: the offline flag's rising edges, the render
    speed's verdicts, and when a block last looked like part of an export.

    The audio thread observes each block; any thread reads the counts, which only grow.
*/
class ExportDetection final
{
public:
    /** What one block showed. */
    struct Block
    {
        bool offlineEdge = false; // the first offline block after an online one
        RenderSpeedDetector::State speedState = RenderSpeedDetector::off;
        RenderSpeedDetector::Step step;

        bool isExportSpeed() const noexcept { return speedState == RenderSpeedDetector::exportSpeed; }
    };

    ExportDetection() = default;

    // Audio thread

    /** True when a block would change nothing here: a stopped, online transport after another one. */
    bool isResting (bool isPlaying, bool offline) const noexcept
    {
        return ! isPlaying && ! offline && ! lastOffline && speed.isResting();
    }

    /** Counts the block. The clock is read only for a block the speed detector times, or, with
        timeEveryOnlineBlock, for any online block.
    */
    Block observe (bool isPlaying, bool offline, int frames, double sampleRate, bool timeEveryOnlineBlock,
                   const Clock& clock) noexcept;

    /** Stamps the block at ms as one that looked like part of an export (offline, or at export speed). */
    void stampExportLike (juce::uint32 ms) noexcept { lastExportLikeMs.store (ms, std::memory_order_relaxed); }

    // Any thread

    /** Offline passes begun, plus the verdicts of export speed. */
    int getOfflinePasses() const noexcept { return offlinePasses.load(); }

    /** Rising edges of the offline flag. */
    int getOfflineEdges() const noexcept { return offlineEdges.load(); }

    /** Verdicts the render-speed detector reached, and the last one's speed and meaning. */
    int getVerdictCount() const noexcept { return verdictCount.load(); }
    double getLastSpeed() const noexcept { return lastSpeed.load(); }
    bool wasLastVerdictExport() const noexcept { return lastVerdictExport.load(); }

    /** The millisecond counter at the last block that looked like part of an export. */
    juce::uint32 getLastExportLikeMs() const noexcept { return lastExportLikeMs.load(); }

private:
    // Audio thread only
    RenderSpeedDetector speed;
    bool lastOffline = false;

    std::atomic<int> offlinePasses { 0 };
    std::atomic<int> offlineEdges { 0 };
    std::atomic<juce::uint32> lastExportLikeMs { 0 };
    std::atomic<int> verdictCount { 0 };
    std::atomic<bool> lastVerdictExport { false };
    std::atomic<double> lastSpeed { 0.0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExportDetection)
};
