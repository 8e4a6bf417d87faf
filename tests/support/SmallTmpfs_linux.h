#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** A tiny file system of its own for a test that needs a full disk.

    The step runs on a thread made for it, inside a private mount namespace where a tmpfs of the given size
    covers the folder, so nothing outside that thread sees the mount and it goes with the thread. Needs the
    right to mount (root); without it the step does not run and the answer says why.
*/
namespace SmallTmpfs
{
    /** Empty when the step ran; otherwise why it could not. */
    juce::String run (const juce::File& folder, size_t sizeInBytes, const std::function<void()>& step);
} // namespace SmallTmpfs
