#include "mixvane/core/PluginState.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
    const juce::Identifier treeType { "VelmoraMixvane" };

    namespace Property
    {
        const juce::Identifier artistId { "artistId" };
        const juce::Identifier projectId { "projectId" };
        const juce::Identifier trackId { "trackId" };
        const juce::Identifier artistName { "artistName" };
        const juce::Identifier projectName { "projectName" };
        const juce::Identifier trackTitle { "trackTitle" };
        const juce::Identifier coverUrl { "coverUrl" };
        const juce::Identifier editorWidth { "editorWidth" };
        const juce::Identifier editorHeight { "editorHeight" };
        const juce::Identifier autoSend { "autoSend" };
        const juce::Identifier forApproval { "forApproval" };
        const juce::Identifier server { "server" };
    } // namespace Property

    // JUCE's binary XML layout: "VC2!", a 32-bit little-endian length, the UTF-8 text, a NUL.
    constexpr juce::uint32 blobMagic = 0x21324356;
    constexpr int blobHeaderSize = 8;

    /** The XML text of a blob as JUCE's own reader finds it; empty when the header is wrong. */
    juce::String xmlTextOf (const void* data, int sizeInBytes)
    {
        if (data == nullptr || sizeInBytes <= blobHeaderSize || juce::ByteOrder::littleEndianInt (data) != blobMagic)
            return {};

        const auto storedLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

        if (storedLength <= 0)
            return {};

        const auto* text = static_cast<const char*> (data) + blobHeaderSize;
        return juce::String (juce::CharPointer_UTF8 (text),
                             juce::CharPointer_UTF8 (text + juce::jmin (sizeInBytes - blobHeaderSize, storedLength)));
    }

    /** Our state is one element without children; a few tags leave room for the XML header and more. */
    constexpr int maximumTags = 16;

    /** Text that JUCE's lenient parser would misread, or that could make it recurse without end. */
    bool mustNotBeParsed (const juce::String& text)
    {
        // A document type's entities may refer to themselves, and ours never declares one.
        if (text.containsIgnoreCase ("<!DOCTYPE"))
            return true;

        // Deeply nested elements would exhaust the host's stack in the parser's recursion.
        if (text.length() - text.removeCharacters ("<").length() > maximumTags)
            return true;

        // The parser accepts an element cut off after one of its attributes; a complete one ends in '>'.
        return ! text.trimEnd().endsWithChar ('>');
    }
} // namespace

void PluginState::writeTo (juce::MemoryBlock& destination) const
{
    juce::ValueTree tree (treeType);
    tree.setProperty (Property::artistId, target.artistId, nullptr);
    tree.setProperty (Property::projectId, target.projectId, nullptr);
    tree.setProperty (Property::trackId, target.trackId, nullptr);
    tree.setProperty (Property::artistName, target.artistName, nullptr);
    tree.setProperty (Property::projectName, target.projectName, nullptr);
    tree.setProperty (Property::trackTitle, target.trackTitle, nullptr);
    tree.setProperty (Property::coverUrl, target.coverUrl, nullptr);
    tree.setProperty (Property::editorWidth, editorWidth, nullptr);
    tree.setProperty (Property::editorHeight, editorHeight, nullptr);
    tree.setProperty (Property::autoSend, autoSend, nullptr);
    tree.setProperty (Property::forApproval, forApproval, nullptr);
    tree.setProperty (Property::server, server, nullptr);

    if (const auto xml = tree.createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, destination);
}

std::optional<PluginState> PluginState::readFrom (const void* data, int sizeInBytes)
{
    const auto text = xmlTextOf (data, sizeInBytes);

    if (text.isEmpty() || mustNotBeParsed (text))
        return {};

    const auto xml = juce::parseXML (text);

    if (xml == nullptr || ! xml->hasTagName (treeType.toString()))
        return {};

    // Attributes are read as they stand: a ValueTree would turn a title beginning "base64:" into binary.
    PluginState state;
    state.target.artistId = xml->getStringAttribute (Property::artistId);
    state.target.projectId = xml->getStringAttribute (Property::projectId);
    state.target.trackId = xml->getStringAttribute (Property::trackId);
    state.target.artistName = xml->getStringAttribute (Property::artistName);
    state.target.projectName = xml->getStringAttribute (Property::projectName);
    state.target.trackTitle = xml->getStringAttribute (Property::trackTitle);
    state.target.coverUrl = xml->getStringAttribute (Property::coverUrl);
    state.editorWidth = xml->getIntAttribute (Property::editorWidth, state.editorWidth);
    state.editorHeight = xml->getIntAttribute (Property::editorHeight, state.editorHeight);
    state.autoSend = xml->getBoolAttribute (Property::autoSend, state.autoSend);
    state.forApproval = xml->getBoolAttribute (Property::forApproval, state.forApproval);
    state.server = xml->getStringAttribute (Property::server, serverWhenMissing);
    return state;
}
