/*
 * Records and reads the one capture whose export went on, with captureNumber cleared before the
 * figures are written and set after them.
 */
#include "shared/capture/ExportContinuation.h"

void ExportContinuation::note (int captureNumber, juce::uint32 atMs, juce::uint32 lastBlockMs) noexcept
{
    continuedCapture.store (0);
    continuedAtMs.store (atMs);
    // Unsigned subtraction, so a millisecond counter that wrapped between the two stamps still
    // gives the elapsed time.
    pause.store (atMs - lastBlockMs);
    continuedCapture.store (captureNumber);
}

ExportContinuation::Seen ExportContinuation::get() const noexcept
{
    const auto before = continuedCapture.load();
    const Seen seen { before, continuedAtMs.load(), pause.load() };

    if (before == 0 || continuedCapture.load() != before)
        return {};

    return seen;
}
