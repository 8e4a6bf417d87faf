#pragma once

#include <juce_core/juce_core.h>

/** A file of fixed size mapped read-write into memory and shared with every other user of the same file,
    in this process (another plug-in module opens it separately) or in another one. The file lives in a
    private per-user folder; the last user to let go removes it.

    Construction never throws: when the folder is not ours, the file cannot be opened, has a size other
    than the expected one or cannot have its disk space reserved, or the mapping fails, getData() is null
    and getFailure() says why. Message thread only.
*/
class SharedFileMapping
{
public:
    /** Why there is no mapping. */
    enum class Failure
    {
        none,
        folderRefused, // the folder could not be made, or is not a private folder of this user
        cannotOpen,
        wrongSize, // the file exists with another size: it was not written in this layout
        noRoom,    // the disk cannot hold the whole file
        cannotMap
    };

    /** Opens the file, creating it and its folder when missing, and maps its `size` bytes. A new file reads
        as zeros and has all its disk space reserved, so that writing into the mapping can never fail for
        want of room. A file that exists with any other size is opened but not mapped.
    */
    SharedFileMapping (const juce::File& file, size_t size);

    /** Unmaps, closes and, when no other user holds the file open, removes it. */
    ~SharedFileMapping();

    /** The mapped bytes, or null when the mapping failed or was released. */
    void* getData() const noexcept { return data; }

    size_t getSize() const noexcept { return data != nullptr ? size : 0; }

    /** True while the file itself is held open, whether or not it is mapped. */
    bool isFileOpen() const noexcept;

    /** Drops the mapping but keeps the file open, so that it is still removed by its last user. */
    void releaseView() noexcept;

    const juce::File& getFile() const noexcept { return file; }

    Failure getFailure() const noexcept { return failure; }

    /** Removes the files in the folder whose names match the wildcard and that no one uses any longer: left
        behind by processes that ended without letting go (a crash, a kill). A file in use is never removed,
        whatever its name says: every user holds it open, and on Linux locked, for as long as it uses it.
        Returns how many were removed.
    */
    static int removeAbandonedFiles (const juce::File& folder, const juce::String& wildcard);

private:
    struct NativeHandles;

    juce::File file;
    size_t size;
    void* data = nullptr;
    Failure failure = Failure::none;
    std::unique_ptr<NativeHandles> handles;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SharedFileMapping)
};
