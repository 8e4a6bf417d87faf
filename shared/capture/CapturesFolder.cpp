#include "shared/capture/CapturesFolder.h"

#include "platform/AtomicFileWrites.h"

#include <cstring>

namespace
{
    constexpr auto bouncePrefix = "Velmora Mixvane ";
    constexpr auto bounceExtension = ".wav";
    constexpr juce::int64 captureLifetimeMs = 72LL * 60 * 60 * 1000;

    // Far more captures than one second can hold; a folder that refuses them all fails the capture.
    constexpr int maximumNameAttempts = 10'000;
} // namespace

juce::String CapturesFolder::getCaptureFileName (juce::Time time)
{
    return bouncePrefix + time.formatted ("%Y-%m-%d %H-%M-%S") + bounceExtension;
}

juce::File CapturesFolder::claimCaptureFile (const juce::File& folder, juce::Time time)
{
    const auto name = getCaptureFileName (time);
    const auto withoutExtension = name.dropLastCharacters ((int) std::strlen (bounceExtension));

    // JUCE's rule for a name that is taken: a bracketed number from 2 on before the extension.
    for (int number = 1; number <= maximumNameAttempts; ++number)
    {
        const auto file = folder.getChildFile (
            number == 1 ? name : withoutExtension + "(" + juce::String (number) + ")" + bounceExtension);

        switch (AtomicFileWrites::createNew (file))
        {
            case AtomicFileWrites::Creation::created:
                return file;
            case AtomicFileWrites::Creation::taken:
                continue;
            case AtomicFileWrites::Creation::failed:
                return {};
        }
    }

    return {};
}

void CapturesFolder::cleanOldCaptures (const Environment& environment)
{
    const auto folder = environment.folders.getCapturesFolder();

    if (folder == juce::File() || ! folder.isDirectory())
        return;

    const auto limit = environment.clock.currentTimeMillis() - captureLifetimeMs;
    const auto isOld = [limit] (const juce::File& file)
    { return file.getLastModificationTime().toMilliseconds() < limit; };

    for (const auto& take : folder.findChildFiles (juce::File::findDirectories, false, "Stems *"))
        if (isOld (take))
            take.deleteRecursively();

    // The pattern also takes the " trimmed.wav" copies that a failed trim left behind.
    for (const auto& bounce :
         folder.findChildFiles (juce::File::findFiles, false, juce::String (bouncePrefix) + "*" + bounceExtension))
        if (isOld (bounce))
            bounce.deleteFile();
}
