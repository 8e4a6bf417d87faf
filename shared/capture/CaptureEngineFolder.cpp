// The captures folder as CaptureEngine names and cleans it.

#include "shared/capture/CaptureEngine.h"

namespace
{
    constexpr auto bouncePrefix = "Velmora Mixvane ";
    constexpr auto bounceExtension = ".wav";
    // Anything in the captures folder last modified longer ago than this, 72 hours in
    // milliseconds, is deleted by cleanOldCaptures.
    constexpr juce::int64 captureLifetimeMs = 72LL * 60 * 60 * 1000;
} // namespace

juce::String CaptureEngine::getCaptureFileName (juce::Time time)
{
    // Names only go down to the second, so two captures started in the same second get the same
    // name.
    return bouncePrefix + time.formatted ("%Y-%m-%d %H-%M-%S") + bounceExtension;
}

void CaptureEngine::cleanOldCaptures (const Environment& environment)
{
    const auto folder = environment.folders.getCapturesFolder();

    // With no captures folder set, or none on disk, there is nothing to clean.
    if (folder == juce::File() || ! folder.isDirectory())
        return;

    const auto limit = environment.clock.currentTimeMillis() - captureLifetimeMs;
    // The comparison is strict: a file modified exactly at the limit stays.
    const auto isOld = [limit] (const juce::File& file)
    { return file.getLastModificationTime().toMilliseconds() < limit; };

    // Only the top level is searched; an old matching folder goes with all its contents, whatever
    // their own times.
    for (const auto& take : folder.findChildFiles (juce::File::findDirectories, false, "Stems *"))
        if (isOld (take))
            take.deleteRecursively();

    // The pattern also takes the " trimmed.wav" copies that a failed trim left behind.
    for (const auto& bounce : folder.findChildFiles (juce::File::findFiles, false, juce::String (bouncePrefix) + "*" + bounceExtension))
        if (isOld (bounce))
            bounce.deleteFile();
}
