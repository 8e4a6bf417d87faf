#pragma once

#include <juce_core/juce_core.h>

/** The reports folder: a copy of each sent take's JSON files, in a folder named by time and take, of which
    only the newest are kept.
*/
namespace UploadReports
{
    /** Report folders kept in the reports folder; older ones are deleted. */
    inline constexpr int foldersToKeep = 20;

    /** Copies the take folder's JSON files into a new report folder, keeping the 20 newest folders. */
    void copy (const juce::File& takeFolder, const juce::File& reportsFolder, juce::Time now);
} // namespace UploadReports
