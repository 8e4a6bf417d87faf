#include "platform/FileWriteBehind.h"

#include <fcntl.h>
#include <unistd.h>

#include <utility>

FileWriteBehind::FileWriteBehind() = default;

FileWriteBehind::~FileWriteBehind()
{
    close();
}

bool FileWriteBehind::open (const juce::File& file)
{
    close();

    // Any descriptor of the file reaches its pages; the writer's own stream keeps its handle to itself.
    descriptor = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    started = 0;
    return descriptor >= 0;
}

void FileWriteBehind::close()
{
    if (descriptor >= 0)
        ::close (std::exchange (descriptor, -1));
}

void FileWriteBehind::written (juce::int64 bytes)
{
    if (descriptor < 0 || bytes - started < stepBytes)
        return;

    // Only starts the write-out of pages not already on their way; it never waits for the disk to finish.
    // A failure changes nothing for the file's contents, so it is not reported.
    sync_file_range (descriptor, (off64_t) started, (off64_t) (bytes - started), SYNC_FILE_RANGE_WRITE);
    started = bytes;
}
