/*
 * Uses decimal units: 1'500'000 bytes show "2 MB", 999 bytes "1 MB", 999'600'000 "1000 MB",
 * 2'340'000'000 "2.3 GB".
 */
#include "mixvane/core/StorageSize.h"

juce::String formatStorageSize (juce::int64 bytes)
{
    constexpr juce::int64 megabyte = 1'000'000;
    constexpr juce::int64 gigabyte = 1'000'000'000;

    if (bytes < gigabyte)
        return juce::String (
                   juce::jmax ((juce::int64) 1, (juce::int64) std::llround ((double) bytes / (double) megabyte))) +
               " MB";

    return juce::String ((double) bytes / (double) gigabyte, 1) + " GB";
}
