/*
 * Builds the names a version is shown by; a number of 0 or below counts as unknown.
 */
#include "mixvane/core/VersionLabel.h"

juce::String VersionLabel::forNumber (int version)
{
    return "v" + juce::String (version);
}

juce::String VersionLabel::forNext (int nextVersion, bool forApproval)
{
    if (forApproval)
        return "a new version";

    return nextVersion <= 0 ? juce::String ("the next version") : forNumber (nextVersion);
}

juce::String VersionLabel::stemArchiveTitle (const juce::String& trackTitle, int nextVersion, bool forApproval)
{
    // For "Song" and 3, not for approval, this gives "Song v3 stems"; for approval or version 0 it
    // gives "Song stems".
    const auto versionPart = nextVersion >= 1 && ! forApproval ? " " + forNumber (nextVersion) : juce::String();
    return trackTitle + versionPart + " stems";
}

juce::String VersionLabel::forArrived (int version, bool pending)
{
    return pending || version <= 0 ? juce::String ("your version") : forNumber (version);
}
