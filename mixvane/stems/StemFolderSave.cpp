#include "mixvane/stems/StemFolderSave.h"

#include "mixvane/stems/StemInput.h"
#include "mixvane/stems/StemWriteState.h"

namespace
{
    // What one save created, so that a failed save takes back exactly that and nothing the user had.
    class CreatedByThisSave
    {
    public:
        void noteMissingFolders (const juce::File& folder)
        {
            for (auto missing = folder; ! missing.exists() && missing != missing.getParentDirectory();
                 missing = missing.getParentDirectory())
                folders.add (missing);
        }

        void noteFile (const juce::File& file) { files.add (file); }

        void remove() const
        {
            for (const auto& file : files)
                file.deleteFile();

            // Deepest first; a folder that is not empty is left alone.
            for (const auto& folder : folders)
                folder.deleteFile();
        }

    private:
        juce::Array<juce::File> files, folders;
    };

    // Names the folder already holds, so the save's own files never land on one of them.
    juce::StringArray stemNamesTakenIn (const juce::File& folder)
    {
        juce::StringArray taken;

        for (const auto& child :
             folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
            if (child.hasFileExtension ("wav"))
                taken.add (child.getFileNameWithoutExtension());

        return taken;
    }

    StemZipResult failure (const juce::String& sentence)
    {
        StemZipResult result;
        result.error = sentence;
        return result;
    }
} // namespace

StemZipResult saveStemFilesToFolder (const StemUploadPlan& plan, const juce::File& folder,
                                     const std::function<bool (double)>& progress)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    auto inputs = prepareStemInputs (plan, formats, stemNamesTakenIn (folder));

    if (inputs.empty())
        return failure ("No stem was recorded.");

    for (const auto& input : inputs)
        if (input.dataBytes > maximumWavDataBytes)
            return failure ("The bounce is too long for a WAV file.");

    CreatedByThisSave created;
    created.noteMissingFolders (folder);

    const auto abandon = [&created] (const juce::String& sentence)
    {
        created.remove();
        return failure (sentence);
    };

    if (! folder.createDirectory())
        return abandon ("Couldn't create the folder " + folder.getFullPathName() + ".");

    StemWriteState state (plan.samples, (int) inputs.size(), progress);
    StemZipResult result;

    for (auto& input : inputs)
    {
        const auto file = folder.getChildFile (input.fileName);
        const auto existedBefore = file.exists();
        std::unique_ptr<juce::FileOutputStream> stream;

        if (! existedBefore)
        {
            // No stream buffer: the stem comes in large pieces, so each write goes to the file at once and
            // one that the disk cuts short is known.
            stream = std::make_unique<juce::FileOutputStream> (file, 0);

            if (file.exists())
                created.noteFile (file);
        }

        auto written = stream != nullptr && stream->openedOk();
        auto cancelled = false;

        if (written)
        {
            cancelled = ! writeStemData (state, input,
                                         [&stream, &written] (const void* data, size_t numBytes)
                                         { written = stream->write (data, numBytes) && written; });
            stream->flush();
            written = written && stream->getStatus().wasOk();
        }

        stream.reset();

        if (cancelled)
            return abandon ("Cancelled.");

        if (! written)
            return abandon ("Couldn't write " + input.fileName + " (is the disk full?).");

        ++result.count;
    }

    result.folder = folder;
    return result;
}
