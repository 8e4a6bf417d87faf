#pragma once

#include <juce_core/juce_core.h>

/** File writes that other processes can never interleave with: claiming a new file name, and appending
    a block of bytes to the end of a shared file. Any thread.
*/
class AtomicFileWrites
{
public:
    enum class Creation
    {
        created, // the file is new and empty, and ours
        taken,   // something already exists at the path
        failed   // anything else: the folder is missing or not writable
    };

    /** Creates the file only when nothing exists at its path (O_CREAT | O_EXCL; CREATE_NEW on Windows),
        so that of two processes asking for one name at the same moment exactly one gets it.
    */
    static Creation createNew (const juce::File& file);

    /** Appends the bytes in one write to whatever end the file has at that moment, creating the file
        when missing (O_APPEND; FILE_APPEND_DATA on Windows), so that blocks of several writers never
        overwrite or split each other. False when the file could not be opened or written.
    */
    static bool append (const juce::File& file, const void* data, size_t size);
};
