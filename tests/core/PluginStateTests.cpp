#include "mixvane/core/PluginState.h"

#include <gtest/gtest.h>

namespace
{
    PluginState makeFullState()
    {
        PluginState state;
        state.target.artistId = "artist-1";
        state.target.projectId = "project-2";
        state.target.trackId = "track-3";
        state.target.artistName = juce::String (juce::CharPointer_UTF8 ("Bj\xc3\xb6rk & \"Friends\" <live>"));
        state.target.projectName = "Album";
        state.target.trackTitle = "base64:SGVsbG8="; // must stay text, not turn into binary
        state.target.coverUrl = "https://cdn.example.invalid/cover.webp?size=256&v=2";
        state.editorWidth = 1024;
        state.editorHeight = 700;
        state.autoSend = true;
        state.forApproval = true;
        state.server = "velmora-prod";
        return state;
    }

    juce::MemoryBlock blobOf (const PluginState& state)
    {
        juce::MemoryBlock blob;
        state.writeTo (blob);
        return blob;
    }

    /** A blob in JUCE's layout around any text, with the length field it would have. */
    juce::MemoryBlock blobAround (const juce::String& text)
    {
        juce::MemoryOutputStream out;
        out.write ("VC2!", 4);
        out.writeInt ((int)text.getNumBytesAsUTF8());
        out << text;
        out.writeByte (0);
        return out.getMemoryBlock();
    }

    void writeLength (juce::MemoryBlock& blob, juce::uint32 length)
    {
        for (int i = 0; i < 4; ++i)
            blob[4 + i] = (char)((length >> (8 * i)) & 0xff);
    }

    juce::String xmlTextOf (const juce::MemoryBlock& blob)
    {
        return juce::String::fromUTF8 (static_cast<const char*> (blob.getData()) + 8, (int)blob.getSize() - 9);
    }

    std::optional<PluginState> read (const juce::MemoryBlock& blob)
    {
        return PluginState::readFrom (blob.getData(), (int)blob.getSize());
    }
} // namespace

TEST (PluginStateTest, RoundTripKeepsEveryProperty)
{
    const auto saved = makeFullState();
    const auto restored = read (blobOf (saved));

    ASSERT_TRUE (restored.has_value());
    EXPECT_EQ (restored->target, saved.target);
    EXPECT_EQ (restored->editorWidth, 1024);
    EXPECT_EQ (restored->editorHeight, 700);
    EXPECT_TRUE (restored->autoSend);
    EXPECT_TRUE (restored->forApproval);
    EXPECT_EQ (restored->server, "velmora-prod");

    const auto cleared = read (blobOf (PluginState {}));
    ASSERT_TRUE (cleared.has_value());
    EXPECT_FALSE (cleared->autoSend);
    EXPECT_FALSE (cleared->forApproval);
    EXPECT_EQ (cleared->target, TrackTarget {});
}

TEST (PluginStateTest, BlobIsJucesBinaryXmlWithTheTwelvePropertiesInOrder)
{
    const auto blob = blobOf (makeFullState());
    const auto* bytes = static_cast<const juce::uint8*> (blob.getData());

    ASSERT_GT (blob.getSize(), 9u);
    EXPECT_EQ (juce::String::fromUTF8 (static_cast<const char*> (blob.getData()), 4), "VC2!");
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32)blob.getSize() - 9);
    EXPECT_EQ (bytes[blob.getSize() - 1], 0);

    const auto xml = juce::parseXML (xmlTextOf (blob));
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("VelmoraMixvane"));
    EXPECT_EQ (xml->getNumChildElements(), 0);

    const juce::StringArray expectedOrder { "artistId", "projectId", "trackId", "artistName", "projectName", "trackTitle",
                                            "coverUrl", "editorWidth", "editorHeight", "autoSend", "forApproval", "server" };
    ASSERT_EQ (xml->getNumAttributes(), expectedOrder.size());

    for (int i = 0; i < expectedOrder.size(); ++i)
        EXPECT_EQ (xml->getAttributeName (i), expectedOrder[i]) << "attribute " << i;

    EXPECT_EQ (xml->getStringAttribute ("editorWidth"), "1024");
    EXPECT_EQ (xml->getStringAttribute ("autoSend"), "1");
}

TEST (PluginStateTest, MissingPropertiesTakeTheirDefaults)
{
    const auto restored = read (blobAround (R"(<?xml version="1.0" encoding="UTF-8"?><VelmoraMixvane artistId="a"/>)"));

    ASSERT_TRUE (restored.has_value());
    EXPECT_EQ (restored->target.artistId, "a");
    EXPECT_TRUE (restored->target.projectId.isEmpty());
    EXPECT_EQ (restored->editorWidth, 760);
    EXPECT_EQ (restored->editorHeight, 600);
    EXPECT_FALSE (restored->autoSend);
    EXPECT_FALSE (restored->forApproval);
    EXPECT_EQ (restored->server, "velmora-debug");

    const auto emptyServer = read (blobAround (R"(<VelmoraMixvane server=""/>)"));
    ASSERT_TRUE (emptyServer.has_value());
    EXPECT_EQ (emptyServer->server, "") << "only a missing server counts as the debug project";
}

TEST (PluginStateTest, CorruptOrForeignBlobsGiveNothing)
{
    const auto valid = blobOf (makeFullState());
    const auto validSize = (int)valid.getSize();

    auto withLength = [&] (juce::uint32 length)
    {
        auto blob = valid;
        writeLength (blob, length);
        return blob;
    };

    auto cutTo = [&] (int size)
    { return juce::MemoryBlock (valid.getData(), (size_t)size); };

    auto wrongMagic = valid;
    wrongMagic[2] = '1';

    static const char garbage[] = "VC2!\x10\0\0\0\xff\xfe\x80\x81\xc3\xe2\x82\0\x01\x02\x03\x04\x05\x06\x07";

    const auto nested = "<VelmoraMixvane artistId=\"a\">" + juce::String::repeatedString ("<a>", 200000);

    struct Case
    {
        const char* description;
        juce::MemoryBlock blob;
    };

    const std::vector<Case> cases {
        { "empty", {} },
        { "header only", cutTo (8) },
        { "short", cutTo (5) },
        { "wrong magic", wrongMagic },
        { "zero length", withLength (0) },
        { "negative length", withLength (0x80000000u) },
        { "cut inside an attribute", cutTo (validSize / 2) },
        { "cut after an attribute", blobAround ("<VelmoraMixvane artistId=\"a\" projectId=\"p\"") },
        { "cut after the start tag", blobAround ("<VelmoraMixvane artistId=\"a\">") },
        { "cut inside the XML header", cutTo (20) },
        { "not XML", blobAround ("this is not XML at all") },
        { "binary garbage", juce::MemoryBlock (garbage, sizeof (garbage) - 1) },
        { "another plug-in's tree", blobAround ("<VelmoraLanecast customStemName=\"Bass\" included=\"1\"/>") },
        { "a document type with a self-referring entity",
          blobAround ("<?xml version=\"1.0\"?><!DOCTYPE VelmoraMixvane [<!ENTITY x \"&x;&x;\">]><VelmoraMixvane artistId=\"&x;\"/>") },
        { "children nested deeper than any stack", blobAround (nested) },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.description);
        EXPECT_FALSE (read (testCase.blob).has_value());
    }

    EXPECT_FALSE (PluginState::readFrom (nullptr, 100).has_value());
    EXPECT_FALSE (PluginState::readFrom (valid.getData(), -1).has_value());
}

TEST (PluginStateTest, ALengthBeyondTheBlobIsCutToTheBlob)
{
    // A complete element followed by less than the length claims (here not even the NUL) still reads.
    auto valid = blobOf (makeFullState());
    writeLength (valid, 0x7fffffff);
    valid.setSize (valid.getSize() - 1);

    const auto restored = read (valid);
    ASSERT_TRUE (restored.has_value());
    EXPECT_EQ (restored->target, makeFullState().target);
}
