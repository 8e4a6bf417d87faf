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
