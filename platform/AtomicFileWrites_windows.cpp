#include "platform/AtomicFileWrites.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif

#include <windows.h>

namespace
{
    HANDLE openFile (const juce::File& file, DWORD access, DWORD disposition)
    {
        return CreateFileW (file.getFullPathName().toWideCharPointer(), access,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, disposition,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
    }
} // namespace

AtomicFileWrites::Creation AtomicFileWrites::createNew (const juce::File& file)
{
    const auto handle = openFile (file, GENERIC_WRITE, CREATE_NEW);

    if (handle == INVALID_HANDLE_VALUE)
    {
        const auto error = GetLastError();
        return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? Creation::taken : Creation::failed;
    }

    CloseHandle (handle);
    return Creation::created;
}

bool AtomicFileWrites::append (const juce::File& file, const void* data, size_t size)
{
    // Append access without write access: every write goes to the end of the file as it is at that
    // moment. Read access only lets the handle take the lock below.
    const auto handle = openFile (file, FILE_APPEND_DATA | GENERIC_READ, OPEN_ALWAYS);

    if (handle == INVALID_HANDLE_VALUE)
        return false;

    // Wine, which runs Windows DAWs on Linux, moves to the end and writes in two steps: appenders also
    // take turns on one byte far beyond any end, which locks no data that readers want.
    OVERLAPPED lockedByte {};
    lockedByte.Offset = 0xffffffff;
    lockedByte.OffsetHigh = 0x7fffffff;
    const auto locked = LockFileEx (handle, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &lockedByte) != 0;

    auto* remaining = static_cast<const char*> (data);
    auto left = size;

    while (left > 0)
    {
        DWORD written = 0;
        const auto chunk = (DWORD) std::min<size_t> (left, 1u << 30);

        if (! WriteFile (handle, remaining, chunk, &written, nullptr) || written == 0)
            break;

        remaining += written;
        left -= written;
    }

    if (locked)
        UnlockFileEx (handle, 0, 1, 0, &lockedByte);

    const auto closed = CloseHandle (handle) != 0;
    return left == 0 && closed;
}
