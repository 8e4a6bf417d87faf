#pragma once

#include <juce_core/juce_core.h>

/** The one rule by which stem names from the link and track titles from the service become file names.

    Names are outside input: they reach the disk and the archive only through these functions, which
    remove every character a file name may not hold (path separators included), so a name can never
    point outside the folder it is written into. Every name is trimmed and shortened to 128 characters
    and 200 bytes of UTF-8, room for a number and an extension within a file name's 255 bytes, without
    ever splitting a character: a letter keeps its marks, an emoji its modifiers, a flag its two letters.
*/

/** A legal file name for the stem, without extension, unique ignoring case among usedNames, which it
    is added to: Drums, Drums 2, drums 3. Empty or illegal-only names become "Stem".
*/
juce::String uniqueStemFileName (const juce::String& stemName, juce::StringArray& usedNames);

/** The name of a stems archive, without extension, made from the wanted name (a track's title and
    version); "Stems" when nothing legal is left or only dots are.
*/
juce::String stemArchiveName (const juce::String& wantedName);

/** The folder that every entry of an archive lies in, made from the archive's name by the same rule,
    so that no entry name climbs out of the folder.
*/
juce::String stemArchiveFolderName (const juce::String& zipName);
