#pragma once

#include <juce_core/juce_core.h>

/** The one rule by which stem names from the link or the service become file names.

    Names are outside input: they reach the disk and the archive only through these functions, which
    remove every character a file name may not hold (path separators included), so a name can never
    point outside the folder it is written into.
*/

/** A legal file name for the stem, without extension, unique ignoring case among usedNames, which it
    is added to: Drums, Drums 2, drums 3. Empty or illegal-only names become "Stem".
*/
juce::String uniqueStemFileName (const juce::String& stemName, juce::StringArray& usedNames);

/** The folder that every entry of an archive lies in, made from the archive's name; "Stems" when
    nothing legal is left or only dots are, so that no entry name climbs out of the folder.
*/
juce::String stemArchiveFolderName (const juce::String& zipName);
