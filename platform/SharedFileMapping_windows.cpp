#include "platform/SharedFileMapping.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif

#include <windows.h>

struct SharedFileMapping::NativeHandles
{
    HANDLE file = INVALID_HANDLE_VALUE;
    HANDLE mapping = nullptr;

    ~NativeHandles()
    {
        if (mapping != nullptr)
            CloseHandle (mapping);

        if (file != INVALID_HANDLE_VALUE)
            CloseHandle (file);
    }
};

namespace
{
    // Another module may be removing the file at this moment; it lets go within a few milliseconds.
    constexpr int maximumOpenAttempts = 50;
    constexpr DWORD retryPauseMilliseconds = 2;

    HANDLE openShared (const juce::File& file)
    {
        for (int attempt = 0; attempt < maximumOpenAttempts; ++attempt)
        {
            const auto handle = CreateFileW (file.getFullPathName().toWideCharPointer(), GENERIC_READ | GENERIC_WRITE,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                             OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);

            if (handle != INVALID_HANDLE_VALUE)
                return handle;

            const auto error = GetLastError();

            if (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED)
                break;

            Sleep (retryPauseMilliseconds);
        }

        return INVALID_HANDLE_VALUE;
    }

    // Succeeds, and removes the file, only when no other handle on it is open anywhere: we were its last user.
    // A user that starts meanwhile is refused by the sharing and opens the file anew once it is gone.
    bool removeIfLastUser (const juce::File& file)
    {
        const auto handle = CreateFileW (file.getFullPathName().toWideCharPointer(), DELETE, 0, nullptr, OPEN_EXISTING,
                                         FILE_FLAG_DELETE_ON_CLOSE, nullptr);

        if (handle == INVALID_HANDLE_VALUE)
            return false;

        CloseHandle (handle);
        return true;
    }
} // namespace

SharedFileMapping::SharedFileMapping (const juce::File& fileToMap, size_t sizeToMap)
    : file (fileToMap)
    , size (sizeToMap)
    , handles (std::make_unique<NativeHandles>())
{
    failure = Failure::folderRefused;

    if (size == 0 || ! file.getParentDirectory().createDirectory())
        return;

    handles->file = openShared (file);
    failure = Failure::cannotOpen;

    if (handles->file == INVALID_HANDLE_VALUE)
        return;

    // Only a new, empty file is grown (the mapping extends it with zeros and takes its disk space at once);
    // a file of another size was not written in our layout.
    LARGE_INTEGER existingSize {};
    const auto size64 = (juce::uint64) size;

    if (GetFileSizeEx (handles->file, &existingSize) == FALSE)
        return;

    failure = Failure::wrongSize;

    if (existingSize.QuadPart != 0 && (juce::uint64) existingSize.QuadPart != size64)
        return;

    handles->mapping = CreateFileMappingW (handles->file, nullptr, PAGE_READWRITE, (DWORD) (size64 >> 32),
                                           (DWORD) (size64 & 0xffffffffu), nullptr);

    if (handles->mapping == nullptr)
    {
        failure = GetLastError() == ERROR_DISK_FULL ? Failure::noRoom : Failure::cannotMap;
        return;
    }

    failure = Failure::cannotMap;
    data = MapViewOfFile (handles->mapping, FILE_MAP_ALL_ACCESS, 0, 0, size);

    if (data != nullptr)
        failure = Failure::none;
}

SharedFileMapping::~SharedFileMapping()
{
    releaseView();

    if (! isFileOpen())
        return;

    // Every handle of ours must be closed first, or the removal would count us as another user.
    handles.reset();
    removeIfLastUser (file);
}

int SharedFileMapping::removeAbandonedFiles (const juce::File& folder, const juce::String& wildcard)
{
    // Every user holds its handle from its open to its release; a process that ended lost its handles with it.
    int removed = 0;

    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, wildcard))
        if (removeIfLastUser (file))
            ++removed;

    return removed;
}

bool SharedFileMapping::isFileOpen() const noexcept
{
    return handles != nullptr && handles->file != INVALID_HANDLE_VALUE;
}

void SharedFileMapping::releaseView() noexcept
{
    if (data != nullptr)
        UnmapViewOfFile (data);

    data = nullptr;
}
