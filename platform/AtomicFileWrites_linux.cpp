#include "platform/AtomicFileWrites.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace
{
    // Permissions before the user's umask, as for every file the product creates.
    constexpr mode_t newFileMode = 0666;

    int openRetryingInterrupts (const juce::File& file, int flags)
    {
        for (;;)
        {
            const auto descriptor = open (file.getFullPathName().toRawUTF8(), flags | O_CLOEXEC, newFileMode);

            if (descriptor >= 0 || errno != EINTR)
                return descriptor;
        }
    }
} // namespace

AtomicFileWrites::Creation AtomicFileWrites::createNew (const juce::File& file)
{
    const auto descriptor = openRetryingInterrupts (file, O_WRONLY | O_CREAT | O_EXCL);

    if (descriptor < 0)
        return errno == EEXIST ? Creation::taken : Creation::failed;

    close (descriptor);
    return Creation::created;
}

bool AtomicFileWrites::append (const juce::File& file, const void* data, size_t size)
{
    const auto descriptor = openRetryingInterrupts (file, O_WRONLY | O_CREAT | O_APPEND);

    if (descriptor < 0)
        return false;

    // A regular file takes the whole block in one write; only a signal or a full disk cuts it short.
    auto* remaining = static_cast<const char*> (data);
    auto left = size;

    while (left > 0)
    {
        const auto written = write (descriptor, remaining, left);

        if (written < 0 && errno == EINTR)
            continue;

        if (written <= 0)
            break;

        remaining += written;
        left -= (size_t) written;
    }

    const auto closed = close (descriptor) == 0;
    return left == 0 && closed;
}
