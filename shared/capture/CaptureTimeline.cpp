/*
 * Records, on the audio thread, where captured audio stands on the host's timeline, adding an
 * entry only where a block's host position breaks from the one expected after the previous block.
 * start() resets the state for a capture; addBlock() counts each block and hands it to
 * placeBlock(), which either advances the expected position or stores an entry of file sample,
 * corrected host position and PPQ. Up to capacity entries live in atomics that findAlignedStart()
 * and copyEntries() read back.
 */
#include "shared/capture/CaptureTimeline.h"

#include "shared/capture/HostPositions.h"

#include <cmath>

namespace
{
    constexpr auto noPosition = HostPositions::unknown;
    constexpr juce::int64 minimumPpqCorrection = 2;
    constexpr juce::int64 maximumPpqCorrection = 2048;
    constexpr double alignmentBoundSeconds = 0.05;

    bool isWithinOneSample (juce::int64 position, juce::int64 expected) noexcept
    {
        // Unsigned wrap-around makes this one comparison: the difference plus one lies in 0..2
        // only for expected-1, expected or expected+1; 99 against 100 gives 0, 102 against 100
        // gives 3.
        return (juce::uint64) position - (juce::uint64) expected + 1u <= 2u;
    }

    // The host's PPQ position, in samples, minus its sample position: some hosts report a sample position
    // that lags the musical one by their latency. Only a small, plausible difference is taken.
    juce::int64 findPpqCorrection (juce::int64 timeSamples, double ppq, double bpm, double sampleRate) noexcept
    {
        const auto rate = (juce::int64) sampleRate;

        // Taken only when the block lies within a second of position zero.
        if (! std::isfinite (ppq) || ! (bpm > 0.0) || ! (sampleRate > 0.0) || std::abs (timeSamples) >= rate)
            return 0;

        const auto ppqSamples = ppq * 60.0 / bpm * sampleRate;

        // Keeps llround within the range of a 64-bit result.
        if (! (std::abs (ppqSamples) < 1.0e15))
            return 0;

        // At 120 bpm and 48000 Hz, ppq 0.01 is 240 samples; with a reported position of 0 the
        // correction is 240, kept because it lies within 2..2048, while a difference of 1 counts
        // as rounding and gives 0.
        const auto correction = std::llround (ppqSamples) - timeSamples;
        const auto size = std::abs (correction);
        return size >= minimumPpqCorrection && size <= maximumPpqCorrection ? correction : 0;
    }
} // namespace

CaptureTimeline::CaptureTimeline()
{
    // No other thread sees the timeline yet; an ordered store would cost a locked instruction per entry.
    for (auto& ppq : ppqPositions)
        ppq.store (std::numeric_limits<double>::quiet_NaN(), std::memory_order_relaxed);
}

// The entry arrays are left as they are; a count of zero hides them.
void CaptureTimeline::start (double timeSeconds, double hostBpm) noexcept
{
    startSeconds.store (timeSeconds);
    expectedPosition.store (noPosition);
    blocks.store (0);
    blocksWithoutPosition.store (0);
    count.store (0);
    firstJumpRestarted.store (false);
    lastPosition = noPosition;
    continuitySeen.store (false);
    bpm.store (hostBpm);
}

void CaptureTimeline::addBlock (juce::int64 timeSamples, double timeSeconds, double ppq, double hostBpm, int frames,
                                juce::int64 pushed, double sampleRate) noexcept
{
    // This thread alone writes these: plain loads and stores, no read-modify-write on every block.
    blocks.store (blocks.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    placeBlock (timeSamples, timeSeconds, ppq, hostBpm, frames, pushed, sampleRate);
    // Stored after placing, so placeBlock compares each block with the previous block's position.
    lastPosition = timeSamples;
}

void CaptureTimeline::placeBlock (juce::int64 timeSamples, double timeSeconds, double ppq, double hostBpm, int frames,
                                  juce::int64 pushed, double sampleRate) noexcept
{
    const auto expected = expectedPosition.load (std::memory_order_relaxed);

    // A block without a position adds no entry but still moves the expected position on by its
    // frames, so the next positioned block can continue it.
    if (timeSamples == noPosition)
    {
        const auto withoutPosition = blocksWithoutPosition.load (std::memory_order_relaxed);
        blocksWithoutPosition.store (withoutPosition + 1, std::memory_order_relaxed);

        if (expected != noPosition)
            expectedPosition.store (HostPositions::wrappingAdd (expected, frames), std::memory_order_relaxed);

        return;
    }

    // A block landing where the previous one ended, within a sample, continues the current entry;
    // nothing is stored.
    if (expected != noPosition && isWithinOneSample (timeSamples, expected))
    {
        if (! continuitySeen.load (std::memory_order_relaxed))
            continuitySeen.store (true);

        expectedPosition.store (HostPositions::wrappingAdd (expected, frames), std::memory_order_relaxed);
        return;
    }

    const auto rate = (juce::int64) sampleRate;

    // Hosts often replay a pre-roll position, or jump once right after starting: the timeline then
    // begins again rather than keeping an entry that the file does not really start from.
    if (expected != noPosition)
    {
        // A position repeated before any continuity within the first ten seconds of pushed frames,
        // or the first jump of any kind within the first second, clears the entries and starts
        // again from this block; only that first early jump restarts, later ones add entries.
        const auto repeatedEarly = timeSamples == lastPosition && ! continuitySeen.load() && pushed < 10 * rate;
        const auto firstEarlyJump = timeSamples != lastPosition && ! firstJumpRestarted.load() && pushed < rate;

        if (firstEarlyJump)
            firstJumpRestarted.store (true);

        if (repeatedEarly || firstEarlyJump)
        {
            count.store (0);
            startSeconds.store (timeSeconds);
        }
    }

    const auto index = count.load();

    // Found from the first entry only and then added to every later entry until the timeline
    // starts again.
    if (index == 0)
        ppqCorrection = findPpqCorrection (timeSamples, ppq, hostBpm, sampleRate);

    if (index < capacity)
    {
        fileSamples[(size_t) index].store (pushed);
        hostPositions[(size_t) index].store (HostPositions::wrappingAdd (timeSamples, ppqCorrection));
        ppqPositions[(size_t) index].store (ppq);
    }

    // Count keeps growing past capacity while nothing more is stored; copyEntries clamps it with
    // jmin.
    count.store (index + 1);
    expectedPosition.store (HostPositions::wrappingAdd (timeSamples, frames));
}

bool CaptureTimeline::continuesAt (juce::int64 timeSamples) const noexcept
{
    const auto expected = expectedPosition.load (std::memory_order_relaxed);
    return timeSamples != noPosition && expected != noPosition && isWithinOneSample (timeSamples, expected);
}

juce::int64 CaptureTimeline::findAlignedStart (double sampleRate) const noexcept
{
    const auto firstFileSample = fileSamples[0].load();
    const auto ppq = ppqPositions[0].load();
    const auto tempo = bpm.load();

    // Distance in samples from the sixteenth note before the first timeline entry to the entry itself.
    auto sinceSixteenth = std::numeric_limits<juce::int64>::min();

    if (std::isfinite (ppq) && tempo > 0.0 && sampleRate > 0.0)
    {
        // ppq minus floor(ppq*4)/4 is how far, in beats, the entry lies past the previous
        // sixteenth; at 120 bpm and 48000 Hz, ppq 1.26 is 0.01 beats past 1.25, or 240 samples.
        const auto distance = 60.0 / tempo * sampleRate * (ppq - std::floor (ppq * 4.0) * 0.25);

        if (std::abs (distance) < 1.0e15)
            sinceSixteenth = std::llround (distance);
    }

    const auto bound = (juce::int64) (sampleRate * alignmentBoundSeconds);
    // The start moves back only when that sixteenth lies within 50 ms (2400 samples at 48 kHz);
    // otherwise, or without a finite PPQ and a positive tempo, the first entry's file sample
    // stands.
    const auto aligned = sinceSixteenth >= 0 && sinceSixteenth <= bound;
    return aligned ? firstFileSample - sinceSixteenth : firstFileSample;
}

void CaptureTimeline::copyEntries (juce::int64 startOffset, std::vector<TimelinePoint>& points,
                                   std::vector<double>& ppqs) const
{
    const auto kept = juce::jmin (count.load(), capacity);
    points.reserve ((size_t) kept);
    ppqs.reserve ((size_t) kept);

    for (size_t index = 0; index < (size_t) kept; ++index)
    {
        // File samples are shifted back by startOffset so they count from that frame; host
        // positions are copied as stored.
        points.push_back ({ fileSamples[index].load() - startOffset, hostPositions[index].load() });
        ppqs.push_back (ppqPositions[index].load());
    }
}
