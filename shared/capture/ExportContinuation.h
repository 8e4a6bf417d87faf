#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

/** Whether an export went on after its capture had ended: a later offline block that the host placed
    where the capture's last block ended. A DAW that pauses its render long enough to be taken for stopped,
    and then renders the rest of the same export, shows up here.

    The audio thread notes the first such block of each capture, with atomics alone; any thread reads it.
*/
class ExportContinuation final
{
public:
    /** What was seen of one capture; captureNumber 0 when nothing was. */
    struct Seen
    {
        int captureNumber = 0;
        juce::uint32 atMs = 0;    // millisecond counter of the block that went on
        juce::uint32 pauseMs = 0; // from the capture's last block to that one
    };

    // Audio thread

    bool hasSeen (int captureNumber) const noexcept
    {
        return continuedCapture.load (std::memory_order_relaxed) == captureNumber;
    }

    void note (int captureNumber, juce::uint32 atMs, juce::uint32 lastBlockMs) noexcept;

    // Any thread

    /** The last capture whose export went on; nothing while the audio thread is noting another. */
    Seen get() const noexcept;

private:
    // Cleared before the figures change and set after them, so a reader that saw the same capture on both
    // sides of its reads has that capture's figures.
    std::atomic<int> continuedCapture { 0 };
    std::atomic<juce::uint32> continuedAtMs { 0 };
    std::atomic<juce::uint32> pause { 0 };
};
