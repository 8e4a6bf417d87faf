/*
 * Copies a take folder's top-level JSON files into a time-stamped report folder under the reports
 * folder. It then prunes the reports folder to its foldersToKeep subfolders with the greatest
 * names.
 */
#include "mixvane/service/UploadReports.h"

#include "platform/Folders.h"

#include <algorithm>
#include <vector>

namespace UploadReports
{
    void copy (const juce::File& takeFolder, const juce::File& reportsFolder, juce::Time now)
    {
        // A default File means there is no reports folder, so nothing is copied or pruned.
        if (reportsFolder == juce::File())
            return;

        // The stamp is zero-padded and year-first, so sorting names as text also sorts them by
        // time.
        const auto reportFolder =
            reportsFolder.getChildFile (now.formatted ("%Y-%m-%d %H-%M-%S ") + takeFolder.getFileName());

        for (const auto& entry : juce::RangedDirectoryIterator (takeFolder, false, "*.json", juce::File::findFiles))
        {
            // The folder is created only once a JSON file turns up, so a take without one leaves
            // no empty report folder.
            if (! Folders::createFolder (reportFolder))
                continue;

            entry.getFile().copyFileTo (reportFolder.getChildFile (entry.getFile().getFileName()));
        }

        // Report folders are named by time, so the greatest names are the newest.
        std::vector<juce::File> folders;

        for (const auto& entry : juce::RangedDirectoryIterator (reportsFolder, false, "*", juce::File::findDirectories))
            folders.push_back (entry.getFile());

        std::sort (folders.begin(), folders.end(),
                   [] (const juce::File& a, const juce::File& b)
                   { return a.getFileName().toStdString() > b.getFileName().toStdString(); });

        // With 20 kept and 22 folders, indices 20 and 21, the two oldest names, are deleted; 20 or
        // fewer deletes nothing.
        for (size_t i = (size_t) foldersToKeep; i < folders.size(); ++i)
            folders[i].deleteRecursively();
    }
} // namespace UploadReports
