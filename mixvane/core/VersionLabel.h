#pragma once

#include <juce_core/juce_core.h>

/** How a version is named to the user, in the capture panel, the export log and the stems' archive. */
struct VersionLabel
{
    /** "v" + the version number: "v12". */
    static juce::String forNumber (int version);

    /** The version the next bounce becomes: "a new version" when a collaborator sends it for approval,
        "the next version" while its number is unknown, else "v" + the number.
    */
    static juce::String forNext (int nextVersion, bool forApproval);

    /** The title of the stems' archive of that version of the track: "Song v3 stems"; without the number
        while it is unknown or the version waits for approval.
    */
    static juce::String stemArchiveTitle (const juce::String& trackTitle, int nextVersion, bool forApproval);

    /** A version that arrived: "v" + its number, or "your version" while it waits for approval or has no
        number.
    */
    static juce::String forArrived (int version, bool pending);
};
