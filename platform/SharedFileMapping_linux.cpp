#include "platform/SharedFileMapping.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

struct SharedFileMapping::NativeHandles
{
    int folder = -1;
    int file = -1;
    std::string name;

    ~NativeHandles()
    {
        if (file >= 0)
            close (file);

        if (folder >= 0)
            close (folder);
    }
};

namespace
{
    // Another user of the file may remove it between our open() and our lock; we then retry on a new one.
    constexpr int maximumOpenAttempts = 50;

    int lockShared (int descriptor)
    {
        for (;;)
        {
            const auto result = flock (descriptor, LOCK_SH);

            if (result == 0 || errno != EINTR)
                return result;
        }
    }

    bool isSameFile (const struct stat& a, const struct stat& b)
    {
        return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    }

    bool isClosedToOthers (int folder)
    {
        struct stat status
        {
        };

        return fstat (folder, &status) == 0 && (status.st_mode & (S_IRWXG | S_IRWXO)) == 0;
    }

    // Another local user who may write into the folder could remove or replace the file: a folder of ours
    // that was left open to others is closed to them first.
    bool closeToOthers (int folder)
    {
        return isClosedToOthers (folder) || (fchmod (folder, 0700) == 0 && isClosedToOthers (folder));
    }

    // The folder must be ours and a real directory: anyone else could swap the file under us.
    int openPrivateFolder (const juce::File& folder)
    {
        const auto path = folder.getFullPathName().toStdString();

        if (mkdir (path.c_str(), 0700) != 0 && errno != EEXIST)
            return -1;

        const auto descriptor = open (path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);

        if (descriptor < 0)
            return -1;

        struct stat status
        {
        };

        const auto usable = fstat (descriptor, &status) == 0 && S_ISDIR (status.st_mode) &&
                            status.st_uid == geteuid() && closeToOthers (descriptor);

        if (! usable)
        {
            close (descriptor);
            return -1;
        }

        return descriptor;
    }

    // A sparse file is not enough: writing into a page of it that the disk has no room for kills the host
    // with SIGBUS. Every user makes sure of the blocks, since the file's maker may have failed to; one that
    // holds them all already is left alone, as a system without fallocate would emulate it by rewriting bytes
    // that other users may be changing.
    bool reserveBlocks (int descriptor, off_t size)
    {
        struct stat status
        {
        };

        if (fstat (descriptor, &status) != 0)
            return false;

        if ((off_t) status.st_blocks * 512 >= size)
            return true;

        return posix_fallocate (descriptor, 0, size) == 0;
    }

    // Only the holder of the exclusive lock on the file that the name leads to removes it, so the name cannot
    // change between the check and the removal.
    bool removeIfStillNamed (int folder, const std::string& name, int descriptor)
    {
        struct stat opened
        {
        }, named {};

        return fstat (descriptor, &opened) == 0 && fstatat (folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
               isSameFile (opened, named) && unlinkat (folder, name.c_str(), 0) == 0;
    }

    // Every user holds a shared lock from before it trusts the file until it lets go, so an exclusive lock
    // that succeeds at once proves that no one uses it. A user that has opened the file but not yet locked
    // it finds the name gone once it holds its lock, and opens the file anew (openAndLockShared).
    bool removeIfAbandoned (int folder, const std::string& name)
    {
        const auto descriptor = openat (folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);

        if (descriptor < 0)
            return false;

        struct stat opened
        {
        };

        const auto removed = fstat (descriptor, &opened) == 0 && S_ISREG (opened.st_mode) &&
                             opened.st_uid == geteuid() && flock (descriptor, LOCK_EX | LOCK_NB) == 0 &&
                             removeIfStillNamed (folder, name, descriptor);

        close (descriptor);
        return removed;
    }

    // Opens the file and holds a shared lock on it, making sure the name still leads to the locked file.
    int openAndLockShared (int folder, const std::string& name)
    {
        for (int attempt = 0; attempt < maximumOpenAttempts; ++attempt)
        {
            const auto descriptor = openat (folder, name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);

            if (descriptor < 0)
                return -1;

            struct stat opened
            {
            };

            if (fstat (descriptor, &opened) != 0 || ! S_ISREG (opened.st_mode) || opened.st_uid != geteuid() ||
                lockShared (descriptor) != 0)
            {
                close (descriptor);
                return -1;
            }

            struct stat named
            {
            };

            if (fstatat (folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && isSameFile (opened, named))
                return descriptor;

            close (descriptor);
        }

        return -1;
    }
} // namespace

SharedFileMapping::SharedFileMapping (const juce::File& fileToMap, size_t sizeToMap)
    : file (fileToMap)
    , size (sizeToMap)
    , handles (std::make_unique<NativeHandles>())
{
    handles->name = file.getFileName().toStdString();
    handles->folder = openPrivateFolder (file.getParentDirectory());
    failure = Failure::folderRefused;

    if (handles->folder < 0)
        return;

    handles->file = openAndLockShared (handles->folder, handles->name);
    failure = Failure::cannotOpen;

    if (handles->file < 0)
        return;

    struct stat status
    {
    };

    if (fstat (handles->file, &status) != 0)
        return;

    // Only a new, empty file is grown, in one step, so that other users see it empty or whole; a file of
    // another size was not written in our layout.
    if (status.st_size == 0 && ftruncate (handles->file, (off_t) size) == 0)
        status.st_size = (off_t) size;

    failure = Failure::wrongSize;

    if (status.st_size != (off_t) size)
        return;

    failure = Failure::noRoom;

    if (! reserveBlocks (handles->file, (off_t) size))
        return;

    failure = Failure::cannotMap;
    const auto mapped = mmap (nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, handles->file, 0);

    if (mapped == MAP_FAILED)
        return;

    data = mapped;
    failure = Failure::none;
}

SharedFileMapping::~SharedFileMapping()
{
    releaseView();

    if (! isFileOpen())
        return;

    // The exclusive lock succeeds only when no other open file description holds the file: we are its last user.
    if (flock (handles->file, LOCK_EX | LOCK_NB) == 0)
        removeIfStillNamed (handles->folder, handles->name, handles->file);
}

int SharedFileMapping::removeAbandonedFiles (const juce::File& folder, const juce::String& wildcard)
{
    // The same checks as for a mapping: never files in a folder that anyone else could write into.
    const auto folderDescriptor = openPrivateFolder (folder);

    if (folderDescriptor < 0)
        return 0;

    std::vector<std::string> names;
    const auto listingDescriptor = dup (folderDescriptor);

    if (auto* listing = listingDescriptor >= 0 ? fdopendir (listingDescriptor) : nullptr)
    {
        while (const auto* entry = readdir (listing))
            if (juce::String::fromUTF8 (entry->d_name).matchesWildcard (wildcard, false))
                names.emplace_back (entry->d_name);

        closedir (listing);
    }
    else if (listingDescriptor >= 0)
    {
        close (listingDescriptor);
    }

    int removed = 0;

    for (const auto& name : names)
        if (removeIfAbandoned (folderDescriptor, name))
            ++removed;

    close (folderDescriptor);
    return removed;
}

bool SharedFileMapping::isFileOpen() const noexcept
{
    return handles != nullptr && handles->file >= 0;
}

void SharedFileMapping::releaseView() noexcept
{
    if (data != nullptr)
        munmap (data, size);

    data = nullptr;
}
