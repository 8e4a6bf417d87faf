/*
 * Scales a byte count by 1000 up to TB and prints one decimal.
 */
#include "mixvane/ui/ByteFormat.h"

juce::String formatBytes (juce::int64 bytes)
{
    static const char* const units[] = { "bytes", "KB", "MB", "GB", "TB" };
    constexpr int largestUnit = 4;

    auto value = (double) bytes;
    int unit = 0;

    // 1500 gives 1.5 KB; beyond TB the value just grows.
    while (value >= 1000.0 && unit < largestUnit)
    {
        value /= 1000.0;
        ++unit;
    }

    auto text = juce::String (value, 1);

    // 5.0 becomes 5.
    if (text.endsWith (".0"))
        text = text.dropLastCharacters (2);

    return text + " " + units[unit];
}
