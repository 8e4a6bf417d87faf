/*
 * Turns a PluginState into the host's state blob and back. writeTo builds a ValueTree carrying all
 * twelve properties and stores its XML through the processor's binary form. readFrom passes the
 * blob to a reader built once with the element name and the twelve property names, then reads each
 * attribute straight from the returned XML, keeping the struct's default for any attribute that is
 * absent.
 */
#include "mixvane/core/PluginState.h"

#include "shared/readers/StateXmlReader.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
    // Written as the tree's type and handed to the reader as the element a restored state must
    // have.
    const juce::Identifier treeType { "VelmoraMixvane" };

    namespace Property
    {
        // These are the attribute names in the saved XML, shared by writeTo and readFrom; renaming
        // one leaves its value in earlier saves unread, so that value falls back to its default.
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

    /** The one shape a restored state may have: the element and the twelve properties above. */
    const StateXmlReader& stateReader()
    {
        // Built once on first use. A property that writeTo sets but that is not listed here falls
        // outside the one shape the reader accepts.
        static const StateXmlReader reader (
            treeType.toString(),
            { Property::artistId.toString(), Property::projectId.toString(), Property::trackId.toString(),
              Property::artistName.toString(), Property::projectName.toString(), Property::trackTitle.toString(),
              Property::coverUrl.toString(), Property::editorWidth.toString(), Property::editorHeight.toString(),
              Property::autoSend.toString(), Property::forApproval.toString(), Property::server.toString() });
        return reader;
    }
} // namespace

void PluginState::writeTo (juce::MemoryBlock& destination) const
{
    // Every property is set, even when empty, so the tree's attributes keep the same order from
    // one save to the next.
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

    // When no XML comes back, destination is left as it was.
    if (const auto xml = tree.createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, destination);
}

std::optional<PluginState> PluginState::readFrom (const void* data, int sizeInBytes)
{
    // Null means the reader rejected the blob, and the caller then gets no state at all rather
    // than one filled with defaults.
    const auto xml = stateReader().read (data, sizeInBytes);

    if (xml == nullptr)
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
    // The second argument is what comes back when the attribute is missing, so a state saved
    // without a size opens at 760 by 600.
    state.editorWidth = xml->getIntAttribute (Property::editorWidth, state.editorWidth);
    state.editorHeight = xml->getIntAttribute (Property::editorHeight, state.editorHeight);
    // A bool written through the ValueTree comes out as 1 or 0, which getBoolAttribute reads back;
    // when it is missing, the flag stays false.
    state.autoSend = xml->getBoolAttribute (Property::autoSend, state.autoSend);
    state.forApproval = xml->getBoolAttribute (Property::forApproval, state.forApproval);
    // A state with no server attribute is taken as saved against the default server; any other
    // value is kept as read.
    state.server = xml->getStringAttribute (Property::server, serverWhenMissing);
    return state;
}
