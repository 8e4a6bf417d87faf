#include "platform/FileWriteBehind.h"

// The system cache's lazy writer writes a file behind its writer on its own.
FileWriteBehind::FileWriteBehind() = default;

FileWriteBehind::FileWriteBehind (Start startToUse)
    : start (std::move (startToUse))
{
}

FileWriteBehind::~FileWriteBehind() = default;

bool FileWriteBehind::open (const juce::File&)
{
    return true;
}

void FileWriteBehind::close() {}

void FileWriteBehind::written (juce::int64) {}
