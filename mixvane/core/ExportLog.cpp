#include "mixvane/core/ExportLog.h"

#include "platform/AtomicFileWrites.h"
#include "platform/Folders.h"

#include <cmath>

namespace
{
    juce::String withCrLfLineEnds (const juce::String& text)
    {
        return text.replace ("\r\n", "\n").replace ("\n", "\r\n");
    }
} // namespace

juce::File ExportLog::getFile (const juce::File& productDataFolder)
{
    return productDataFolder == juce::File() ? juce::File() : productDataFolder.getChildFile ("Export log.txt");
}

bool ExportLog::append (const juce::File& file, juce::Time time, const juce::String& hostDescription,
                        const juce::StringArray& lines)
{
    if (file == juce::File() || lines.isEmpty() || ! trim (file))
        return false;

    const auto prefix = time.formatted ("%Y-%m-%d %H:%M:%S") + "  " + hostDescription + "  ";
    juce::String text;

    for (const auto& line : lines)
        text << prefix << line << "\n";

    // Another thread may create the folder at the same moment; what counts is that it exists.
    const auto folder = file.getParentDirectory();

    if (! Folders::createFolder (folder))
        return false;

    // One append of whole lines, so that the lines of other instances, in this process or another,
    // never overwrite ours or land inside them.
    const auto utf8 = text.removeCharacters ("\r").toStdString();
    return AtomicFileWrites::append (file, utf8.data(), utf8.size());
}

bool ExportLog::trim (const juce::File& file)
{
    if (! file.existsAsFile() || file.getSize() <= maximumBytes)
        return true;

    juce::MemoryBlock content;

    if (! file.loadFileAsData (content))
        return false;

    const auto text = juce::String::fromUTF8 (static_cast<const char*> (content.getData()), (int) content.getSize());
    const auto middle = text.length() / 2;
    const auto lineEnd = text.indexOfChar (middle, '\n');
    const auto kept = lineEnd < 0 ? juce::String() : text.substring (lineEnd + 1);

    const juce::TemporaryFile temporary (file);

    if (! temporary.getFile().replaceWithText (withCrLfLineEnds (kept), false, false, nullptr))
        return false;

    return temporary.overwriteTargetFileWithTemporary();
}

juce::String ExportLog::oneDecimal (double value)
{
    return juce::String (std::isfinite (value) ? value : 0.0, 1);
}
