#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** Reads the element that a plug-in keeps in the host's project: JUCE's binary XML blob ("VC2!", a 32-bit
    little-endian length, the UTF-8 text, a NUL), taking only text of the shape our state writer makes.

    The text must be valid UTF-8 of at most maximumTextBytes, hold nothing but an optional XML declaration
    and one element of the given name, and that element nothing but attributes of the given names, each at
    most once, and no children at all, so that nothing nests. Anything else, from a corrupt or hostile
    project, is refused before JUCE's XML parser sees it: that parser can loop forever, read past the end
    of its text or recurse without bound on such input. Any thread; time and memory grow with the text.
*/
class StateXmlReader
{
public:
    StateXmlReader (juce::String elementName, juce::StringArray attributeNames);

    /** The element in a blob, or null when the blob is not one of ours. */
    std::unique_ptr<juce::XmlElement> read (const void* data, int sizeInBytes) const;

    /** Far beyond any state we write (a few short names and numbers). */
    static constexpr int maximumTextBytes = 1 << 20;

private:
    bool hasOurShape (const juce::String& text) const;

    juce::String elementName;
    juce::StringArray attributeNames;
};
