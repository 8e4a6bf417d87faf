#pragma once

#include <juce_core/juce_core.h>

/** A storage figure in powers of 1000 with at most one decimal: "0 bytes", "1.5 KB", "5 GB", "2000 TB". */
juce::String formatBytes (juce::int64 bytes);
