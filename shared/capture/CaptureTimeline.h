#pragma once

#include "shared/capture/TimelinePoint.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <limits>
#include <vector>

/** Where a capture's file stands on the host's timeline: an entry at its start and wherever the host's
    position jumped, the host's musical position with each, and where the file would start on the sixteenth
    note before its first entry.

    The audio thread writes it, once per captured block; the writer reads it while the capture runs and once
    it has ended.
*/
class CaptureTimeline final
{
public:
    static constexpr int capacity = 512;

    CaptureTimeline();

    // Audio thread

    /** Begins a capture's timeline: no entries, the host's time in seconds and its tempo (0 when unknown). */
    void start (double timeSeconds, double hostBpm) noexcept;

    /** Counts a captured block that the host placed at timeSamples (HostPositions::unknown when it gave
        none) and that goes into the file after pushed frames.
    */
    void addBlock (juce::int64 timeSamples, double timeSeconds, double ppq, double hostBpm, int frames,
                   juce::int64 pushed, double sampleRate) noexcept;

    // Any thread

    /** Whether a block that the host placed at timeSamples would follow on from the last one counted. */
    bool continuesAt (juce::int64 timeSamples) const noexcept;

    /** Whether a block has followed on from the one before it, as the host's positions go. */
    bool hasSeenContinuity() const noexcept { return continuitySeen.load(); }

    /** Entries made, including those beyond capacity that were not kept. */
    int getCount() const noexcept { return count.load(); }

    /** The frame of the file at which it starts on the sixteenth note before the first entry, when that note
        is close enough before it; else the first entry's frame. Only with entries.
    */
    juce::int64 findAlignedStart (double sampleRate) const noexcept;

    /** The kept entries, with the frames of the file counted from startOffset, and their musical positions. */
    void copyEntries (juce::int64 startOffset, std::vector<TimelinePoint>& points, std::vector<double>& ppqs) const;

    bool isComplete() const noexcept { return count.load() <= capacity; }
    double getStartSeconds() const noexcept { return startSeconds.load(); }
    double getBpm() const noexcept { return bpm.load(); }
    juce::int64 getBlocks() const noexcept { return blocks.load(); }
    juce::int64 getBlocksWithoutPosition() const noexcept { return blocksWithoutPosition.load(); }

private:
    void placeBlock (juce::int64 timeSamples, double timeSeconds, double ppq, double hostBpm, int frames,
                     juce::int64 pushed, double sampleRate) noexcept;

    std::atomic<double> startSeconds { -1.0 };
    std::atomic<juce::int64> expectedPosition { std::numeric_limits<juce::int64>::min() };
    std::atomic<juce::int64> blocks { 0 };
    std::atomic<juce::int64> blocksWithoutPosition { 0 };
    std::atomic<int> count { 0 };
    std::array<std::atomic<juce::int64>, capacity> fileSamples {};
    std::array<std::atomic<juce::int64>, capacity> hostPositions {};
    std::array<std::atomic<double>, capacity> ppqPositions {};
    std::atomic<double> bpm { 0.0 };
    std::atomic<bool> firstJumpRestarted { false };
    std::atomic<bool> continuitySeen { false };

    // Audio thread only
    juce::int64 lastPosition = std::numeric_limits<juce::int64>::min();
    juce::int64 ppqCorrection = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CaptureTimeline)
};
