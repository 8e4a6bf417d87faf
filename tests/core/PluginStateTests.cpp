/*
 * Checks how the plug-in's state is written to and read back from a host blob, and how the audio
 * processor applies that state. The first group works on PluginState alone. Its helpers build a
 * fully set state, serialise it, hand-build blobs in JUCE's binary-XML layout (a four-byte magic,
 * a little-endian length, the UTF-8 text, a NUL) and patch the length field, so reading can be
 * tried on valid, partial, corrupt and foreign input. The second group drives a processor from
 * ProcessorRig through the ProcessorState fixture, which counts host modification notifications
 * and pumps the message loop, because a restore finishes its work on the message thread.
 */
#include "mixvane/core/PluginState.h"
#include "tests/core/ProcessorRig.h"
#include "tests/support/MessagePump.h"
#include "tests/support/SignedInSession.h"
#include "tests/support/StateBlobCases.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
    // Sets every stored property to a non-default value, so a round trip that drops or swaps one
    // of them shows up as a difference.
    PluginState makeFullState()
    {
        PluginState state;
        state.target.artistId = "artist-1";
        state.target.projectId = "project-2";
        state.target.trackId = "track-3";
        // Mixes a non-ASCII letter with the characters XML must escape (&, quote, <, >), so the
        // name only survives if attributes are escaped and decoded as UTF-8.
        state.target.artistName = juce::String (juce::CharPointer_UTF8 ("Bj\xc3\xb6rk & \"Friends\" <live>"));
        state.target.projectName = "Album";
        state.target.trackTitle = "base64:SGVsbG8="; // must stay text, not turn into binary
        // The query's ? and & also have to survive inside an attribute.
        state.target.coverUrl = "https://cdn.example.invalid/cover.webp?size=256&v=2";
        state.editorWidth = 1024;
        state.editorHeight = 700;
        state.autoSend = true;
        state.forApproval = true;
        state.server = "velmora-prod";
        return state;
    }

    // Serialises through the production writer, so tests compare against what the plug-in really
    // saves.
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
        // The length counts UTF-8 bytes rather than characters and excludes the trailing NUL; for
        // "<a/>" it is 4, and the blob is 4 + 4 + 4 + 1 = 13 bytes.
        out.writeInt ((int) text.getNumBytesAsUTF8());
        // Writes only the text's UTF-8 bytes, hence the explicit NUL after it.
        out << text;
        out.writeByte (0);
        return out.getMemoryBlock();
    }

    // Overwrites bytes 4 to 7, the length field, least significant byte first, so 0x7fffffff
    // becomes ff ff ff 7f; the blob must already hold at least 8 bytes.
    void writeLength (juce::MemoryBlock& blob, juce::uint32 length)
    {
        for (int i = 0; i < 4; ++i)
            blob[4 + i] = (char) ((length >> (8 * i)) & 0xff);
    }

    juce::String xmlTextOf (const juce::MemoryBlock& blob)
    {
        // Skips the 8 header bytes and drops the final NUL: a 100-byte blob yields 91 bytes of XML
        // text.
        return juce::String::fromUTF8 (static_cast<const char*> (blob.getData()) + 8, (int) blob.getSize() - 9);
    }

    std::optional<PluginState> read (const juce::MemoryBlock& blob)
    {
        return PluginState::readFrom (blob.getData(), (int) blob.getSize());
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

    // A default-constructed state must also round-trip, reading back false flags and an empty
    // target.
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

    // Any blob with text needs more than the 8 header bytes plus the NUL.
    ASSERT_GT (blob.getSize(), 9u);
    EXPECT_EQ (juce::String::fromUTF8 (static_cast<const char*> (blob.getData()), 4), "VC2!");
    // The length field equals everything after the header except the NUL.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) blob.getSize() - 9);
    EXPECT_EQ (bytes[blob.getSize() - 1], 0);

    const auto xml = juce::parseXML (xmlTextOf (blob));
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("VelmoraMixvane"));
    // All twelve properties are attributes of the one root element; it has no child elements.
    EXPECT_EQ (xml->getNumChildElements(), 0);

    const juce::StringArray expectedOrder { "artistId",     "projectId",  "trackId",     "artistName",
                                            "projectName",  "trackTitle", "coverUrl",    "editorWidth",
                                            "editorHeight", "autoSend",   "forApproval", "server" };
    ASSERT_EQ (xml->getNumAttributes(), expectedOrder.size());

    // Attribute order is checked as well, so the writer has to keep setting them in this sequence.
    for (int i = 0; i < expectedOrder.size(); ++i)
        EXPECT_EQ (xml->getAttributeName (i), expectedOrder[i]) << "attribute " << i;

    // Numbers are written as decimal text, and a true boolean as "1".
    EXPECT_EQ (xml->getStringAttribute ("editorWidth"), "1024");
    EXPECT_EQ (xml->getStringAttribute ("autoSend"), "1");
}

TEST (PluginStateTest, MissingPropertiesTakeTheirDefaults)
{
    // The blob carries only artistId, so every other property must come from the reader's
    // defaults.
    const auto restored = read (blobAround (R"(<?xml version="1.0" encoding="UTF-8"?><VelmoraMixvane artistId="a"/>)"));

    ASSERT_TRUE (restored.has_value());
    EXPECT_EQ (restored->target.artistId, "a");
    EXPECT_TRUE (restored->target.projectId.isEmpty());
    // The default editor size is 760 by 600.
    EXPECT_EQ (restored->editorWidth, 760);
    EXPECT_EQ (restored->editorHeight, 600);
    EXPECT_FALSE (restored->autoSend);
    EXPECT_FALSE (restored->forApproval);
    EXPECT_EQ (restored->server, "velmora-debug");

    // An explicitly empty server is kept as empty, unlike a missing one.
    const auto emptyServer = read (blobAround (R"(<VelmoraMixvane server=""/>)"));
    ASSERT_TRUE (emptyServer.has_value());
    EXPECT_EQ (emptyServer->server, "") << "only a missing server counts as the debug project";
}

TEST (PluginStateTest, CorruptOrForeignBlobsGiveNothing)
{
    const auto valid = blobOf (makeFullState());
    const auto validSize = (int) valid.getSize();

    // Copies the valid blob and rewrites only its length field.
    auto withLength = [&] (juce::uint32 length)
    {
        auto blob = valid;
        writeLength (blob, length);
        return blob;
    };

    // Keeps the first size bytes of the valid blob, while its length field still claims the full
    // text.
    auto cutTo = [&] (int size) { return juce::MemoryBlock (valid.getData(), (size_t) size); };

    auto wrongMagic = valid;
    // Changes one byte of the four-byte magic.
    wrongMagic[2] = '1';

    static const char garbage[] = "VC2!\x10\0\0\0\xff\xfe\x80\x81\xc3\xe2\x82\0\x01\x02\x03\x04\x05\x06\x07";

    // Opens 200000 child elements and closes none, so the reader has to refuse a depth this large
    // without crashing.
    const auto nested = "<VelmoraMixvane artistId=\"a\">" + juce::String::repeatedString ("<a>", 200000);

    struct Case
    {
        const char* description;
        juce::MemoryBlock blob;
    };

    // Every case must give no state. A zero length claims no text although text follows, and
    // 0x80000000 read as a signed int is negative. The two start-tag cases stop before the element
    // is closed, and in the entity case &x; refers to itself, so it has no finite expansion.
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
          blobAround ("<?xml version=\"1.0\"?><!DOCTYPE VelmoraMixvane [<!ENTITY x \"&x;&x;\">]><VelmoraMixvane "
                      "artistId=\"&x;\"/>") },
        { "children nested deeper than any stack", blobAround (nested) },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.description);
        EXPECT_FALSE (read (testCase.blob).has_value());
    }

    // A null pointer with a positive size and a negative size must both give nothing.
    EXPECT_FALSE (PluginState::readFrom (nullptr, 100).has_value());
    EXPECT_FALSE (PluginState::readFrom (valid.getData(), -1).has_value());
}

TEST (PluginStateTest, ALengthBeyondTheBlobIsCutToTheBlob)
{
    // A complete element followed by less than the length claims (here not even the NUL) still reads.
    auto valid = blobOf (makeFullState());
    // 0x7fffffff is the largest positive int, far beyond the blob's real size.
    writeLength (valid, 0x7fffffff);
    // Dropping the last byte removes the NUL, so the text ends right after the element.
    valid.setSize (valid.getSize() - 1);

    const auto restored = read (valid);
    ASSERT_TRUE (restored.has_value());
    EXPECT_EQ (restored->target, makeFullState().target);
}

//==============================================================================
namespace
{
    /** Counts the host notifications that mark the project as modified. */
    struct ProjectChangeCounter final : public juce::AudioProcessorListener
    {
        // Parameter changes are not counted as modifying the project.
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            // Only non-parameter state changes are counted, the kind that setTarget announces in
            // the tests below.
            if (details.nonParameterStateChanged)
                ++changes;
        }

        int changes = 0;
    };

    /** Runs the message loop until everything posted so far has been delivered. */
    void deliverPostedMessages()
    {
        // Shared so the flag outlives this function if the message is delivered after runUntil
        // gives up.
        auto delivered = std::make_shared<std::atomic<bool>> (false);
        // Posted behind everything already queued, so once it has run, all earlier messages have
        // run too.
        juce::MessageManager::callAsync ([delivered] { *delivered = true; });
        ASSERT_TRUE (MessagePump::runUntil ([&] { return delivered->load(); }));
    }

    TrackTarget makeTrack (const juce::String& trackId, const juce::String& trackTitle = "Song")
    {
        TrackTarget target;
        target.artistId = "artist-1";
        target.projectId = "project-2";
        target.trackId = trackId;
        target.artistName = "Artist";
        target.projectName = "Album";
        target.trackTitle = trackTitle;
        target.coverUrl = "https://cdn.example.invalid/cover.webp";
        return target;
    }

    class ProcessorState : public testing::Test
    {
    protected:
        // The listener is attached before each test body and detached in TearDown, before rig and
        // its processor are destroyed.
        void SetUp() override { processor.addListener (&projectChanges); }
        void TearDown() override { processor.removeListener (&projectChanges); }

        juce::MemoryBlock saveState()
        {
            juce::MemoryBlock blob;
            processor.getStateInformation (blob);
            return blob;
        }

        void restore (const juce::MemoryBlock& blob)
        {
            processor.setStateInformation (blob.getData(), (int) blob.getSize());
            deliverPostedMessages(); // the restore's second half runs on the message thread
        }

        /** A blob as another instance of this build would save it. */
        juce::MemoryBlock savedState (const TrackTarget& target, bool autoSend, const juce::String& server,
                                      bool forApproval = false)
        {
            // The editor size is fixed at 900 by 640, so tests can tell restored sizes from
            // defaults.
            PluginState state;
            state.target = target;
            state.editorWidth = 900;
            state.editorHeight = 640;
            state.autoSend = autoSend;
            state.forApproval = forApproval;
            state.server = server;
            return blobOf (state);
        }

        void storeSignedInSession()
        {
            // Stores a session for the rig's cloud project in the same credential store the
            // processor reads.
            SessionStore (rig.credentials, rig.settings.cloudProjectId)
                .saveSession (SignedInSession ("uid-7", "Sam", "refresh-token-7").stored());
            // Resets the counter so that only reads the processor makes afterwards are counted.
            rig.credentials.readCount = 0;
        }

        // Declared before processor, which refers into it, so rig is built first.
        ProcessorRig rig;
        AudioPluginAudioProcessor& processor = rig.processor;
        ProjectChangeCounter projectChanges;
    };
} // namespace

TEST_F (ProcessorState, SavedStateRestoresIntoAnotherInstance)
{
    processor.setTarget (makeTrack ("track-3"));
    processor.editorWidth = 1100;
    processor.editorHeight = 720;
    processor.autoSend = true;
    processor.controller.forApproval = true;
    const auto blob = saveState();

    ProcessorRig other;
    // Restores into a separate rig and then pumps its posted messages, as restore does for the
    // fixture's processor.
    other.processor.setStateInformation (blob.getData(), (int) blob.getSize());
    deliverPostedMessages();

    EXPECT_EQ (other.processor.getTarget(), makeTrack ("track-3"));
    EXPECT_EQ (other.processor.editorWidth.load(), 1100);
    EXPECT_EQ (other.processor.editorHeight.load(), 720);
    EXPECT_TRUE (other.processor.autoSend.load());
    EXPECT_TRUE (other.processor.controller.forApproval.load());
    EXPECT_EQ (other.processor.controller.getTarget(), makeTrack ("track-3"));

    juce::MemoryBlock again;
    other.processor.getStateInformation (again);
    // Saving the restored state reproduces the same bytes, so nothing was lost or reordered.
    EXPECT_EQ (again, blob);

    const auto state = PluginState::readFrom (blob.getData(), (int) blob.getSize());
    ASSERT_TRUE (state.has_value());
    // The blob records the rig's cloud project id as its server.
    EXPECT_EQ (state->server, rig.settings.cloudProjectId);
}

TEST_F (ProcessorState, SettingTheTargetPublishesItsLinkKeyAndMarksTheProject)
{
    // A target without a track id still gets a non-zero link key.
    processor.setTarget (makeTrack ("", "New Song"));

    EXPECT_EQ (processor.link.getLinkedTrackKey(), makeTrack ("", "New Song").getLinkKey());
    EXPECT_NE (processor.link.getLinkedTrackKey(), 0);
    EXPECT_EQ (projectChanges.changes, 1);

    // Clearing the target publishes key 0 and counts as a second change.
    processor.setTarget ({});
    EXPECT_EQ (processor.link.getLinkedTrackKey(), 0);
    EXPECT_EQ (projectChanges.changes, 2);
}

TEST_F (ProcessorState, RestoringDoesNotMarkTheProjectAsModified)
{
    // Built with the rig's own server id, so the track is accepted.
    restore (savedState (makeTrack ("track-3"), false, rig.settings.cloudProjectId));

    EXPECT_EQ (processor.getTarget(), makeTrack ("track-3"));
    EXPECT_EQ (processor.link.getLinkedTrackKey(), makeTrack ("track-3").getLinkKey());
    // A restore announces no change, unlike setTarget.
    EXPECT_EQ (projectChanges.changes, 0);
}

TEST_F (ProcessorState, AStateOfAnotherDeploymentKeepsSizesAndFlagsButNotTheTrack)
{
    processor.setTarget (makeTrack ("mine"));

    // The first blob names another server; the second omits server and so reads as the debug
    // default. Both count as another deployment here.
    for (
        const auto& blob :
        { savedState (makeTrack ("theirs"), true, "velmora-elsewhere"),
          blobAround (
              R"(<VelmoraMixvane artistId="a" projectId="p" trackId="theirs" editorWidth="900" editorHeight="640" autoSend="1"/>)") })
    {
        // Reset before each restore, so the true checked below can only come from the blob.
        processor.autoSend = false;
        restore (blob);

        // The target set before the restore is kept, along with its link key.
        EXPECT_EQ (processor.getTarget(), makeTrack ("mine"));
        EXPECT_EQ (processor.link.getLinkedTrackKey(), makeTrack ("mine").getLinkKey());
        EXPECT_EQ (processor.editorWidth.load(), 900);
        EXPECT_EQ (processor.editorHeight.load(), 640);
        EXPECT_TRUE (processor.autoSend.load());
    }
}

TEST_F (ProcessorState, CorruptBlobsLeaveTheProcessorAsItWas)
{
    processor.setTarget (makeTrack ("track-3"));
    processor.editorWidth = 1000;
    processor.autoSend = true;
    storeSignedInSession();
    const auto before = saveState();
    // Clears the change counted by setTarget, so only restores are counted.
    projectChanges.changes = 0;

    auto truncated = before;
    // Half the bytes ends the XML midway.
    truncated.setSize (before.getSize() / 2);

    for (const auto& blob :
         { juce::MemoryBlock(), truncated, blobAround ("not XML"), blobAround ("<VelmoraLanecast included=\"0\"/>") })
        restore (blob);

    // A null pointer with a non-zero size must also be ignored.
    processor.setStateInformation (nullptr, 64);
    deliverPostedMessages();

    // Comparing whole saved blobs checks every property at once.
    EXPECT_EQ (saveState(), before);
    EXPECT_EQ (rig.credentials.readCount, 0) << "nothing may be posted for a corrupt blob";
    EXPECT_EQ (projectChanges.changes, 0);
}

// Whatever a project holds, one reading either restores our state or refuses it: nothing changes and
// nothing is posted.
TEST_F (ProcessorState, EveryStateIsRestoredOrRefused)
{
    processor.setTarget (makeTrack ("track-3"));
    processor.autoSend = true;
    storeSignedInSession();
    const auto before = saveState();
    projectChanges.changes = 0;

    // Every refused case must leave the saved blob exactly as it was.
    for (const auto& testCase : StateBlobCases::refused ("VelmoraMixvane", "artistId"))
    {
        SCOPED_TRACE (testCase.description);
        restore (testCase.blob);
        EXPECT_EQ (saveState(), before);
    }

    EXPECT_EQ (rig.credentials.readCount, 0) << "nothing may be posted for a refused state";
    EXPECT_EQ (projectChanges.changes, 0);

    // Each restoring case carries the rig's server, so its target is accepted.
    const auto server = "server=\"" + rig.settings.cloudProjectId + "\"";

    for (const auto& testCase : StateBlobCases::restoring ("VelmoraMixvane", "artistId", server))
    {
        SCOPED_TRACE (testCase.description);
        // Clears the target first, so the artist id seen afterwards must come from the blob.
        processor.setTarget ({});
        restore (testCase.blob);
        EXPECT_EQ (processor.getTarget().artistId, StateBlobCases::restoredText());
    }
}

// Hosts save straight after restoring (on saving or duplicating a session), before the message thread
// has run the restore's second half: the saved state is the restored one all the same.
TEST_F (ProcessorState, ASaveBeforeTheMessageThreadCatchesUpSavesTheRestoredState)
{
    struct Case
    {
        const char* description;
        // The forApproval of the restore that runs, fully delivered, before the case itself.
        bool flagBefore;
        std::vector<bool> restoredFlags; // restored one after the other, the last one counts
        bool editorLinksAnotherTrack;    // before the message thread catches up
    };

    const std::vector<Case> cases {
        { "a restore that asks for approval", false, { true }, false },
        { "a restore that no longer asks for approval", true, { false }, false },
        { "two restores", true, { true, false }, false },
        { "the editor links another track meanwhile", false, { true }, true },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.description);
        // Fully delivered, so the case starts with forApproval equal to flagBefore.
        restore (savedState (makeTrack ("track-1"), false, rig.settings.cloudProjectId, testCase.flagBefore));
        ASSERT_EQ (processor.controller.forApproval.load(), testCase.flagBefore);

        juce::MemoryBlock restored;

        for (const auto flag : testCase.restoredFlags)
        {
            restored = savedState (makeTrack ("track-3"), false, rig.settings.cloudProjectId, flag);
            // Called directly rather than through restore, so its message-thread half is still
            // pending at the save below.
            processor.setStateInformation (restored.getData(), (int) restored.getSize());
        }

        if (testCase.editorLinksAnotherTrack)
            processor.setTarget (makeTrack ("track-4"));

        // Saved while the restore is still pending, as a host would save it.
        const auto savedBefore = saveState();
        deliverPostedMessages();
        // Delivering the pending half must not change what is saved.
        EXPECT_EQ (savedBefore, saveState());

        // When another track is linked, the saved target differs from the restored blob, so only
        // stability is checked.
        if (! testCase.editorLinksAnotherTrack)
        {
            // Otherwise the save equals the last restored blob, including its forApproval.
            EXPECT_EQ (savedBefore, restored);
        }
    }
}

TEST_F (ProcessorState, RestoringWithAutomaticSendingSignsInFromTheStoredSession)
{
    struct Case
    {
        const char* description;
        bool autoSend;
        TrackTarget target;
        bool alreadySignedIn;
        int expectedReads;
    };

    // The store is read only when automatic sending is on, a track is linked and no refresh token
    // is already in memory.
    const std::vector<Case> cases {
        { "automatic sending to a linked track", true, makeTrack ("track-3"), false, 1 },
        { "automatic sending off", false, makeTrack ("track-3"), false, 0 },
        { "no track linked", true, TrackTarget {}, false, 0 },
        { "already signed in", true, makeTrack ("track-3"), true, 0 },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.description);
        // A fresh rig per case, so each case has its own store and read counter.
        ProcessorRig fresh;
        SessionStore (fresh.credentials, fresh.settings.cloudProjectId)
            .saveSession (SignedInSession ("uid-7", {}, "refresh-token-7").stored());
        fresh.credentials.readCount = 0;

        // A refresh token in memory makes the processor count as signed in already.
        if (testCase.alreadySignedIn)
            fresh.processor.session.refreshToken = "refresh-token-in-memory";

        const auto blob = savedState (testCase.target, testCase.autoSend, fresh.settings.cloudProjectId);
        fresh.processor.setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_EQ (fresh.credentials.readCount, 0) << "the store is read on the message thread only";
        deliverPostedMessages();

        EXPECT_EQ (fresh.credentials.readCount, testCase.expectedReads);
        // Signed in exactly when the store was read or a session was already in memory.
        EXPECT_EQ (fresh.processor.session.isSignedIn(), testCase.expectedReads == 1 || testCase.alreadySignedIn);

        if (testCase.expectedReads == 1)
        {
            // The uid comes from the stored session.
            EXPECT_EQ (fresh.processor.session.uid, "uid-7");
        }
    }
}

TEST_F (ProcessorState, ARestoreMessageForADeletedProcessorIsDropped)
{
    // The store outlives the processor, so a message delivered to the dead one would show as a read.
    storeSignedInSession();
    // Built on the rig's environment, settings and credentials, apart from the rig's own
    // processor.
    auto doomed = std::make_unique<AudioPluginAudioProcessor> (rig.environment, rig.settings, rig.credentials);
    const auto blob = savedState (makeTrack ("track-3"), true, rig.settings.cloudProjectId);
    // autoSend is on and a track is linked, so a delivered restore would read the store.
    doomed->setStateInformation (blob.getData(), (int) blob.getSize());
    // Destroyed before the restore's posted half can be delivered.
    doomed.reset();

    deliverPostedMessages();
    EXPECT_EQ (rig.credentials.readCount, 0);
}

TEST_F (ProcessorState, AnUploadThatCreatedTheTrackLinksIt)
{
    // With no track id, this is a request for a new track titled Song.
    const auto asked = makeTrack ("", "Song");

    struct Case
    {
        const char* description;
        TrackTarget current;
        TrackTarget uploaded;
        juce::String newTrackTitle;
        TrackTarget expected;
    };

    // What the request becomes once the upload reports the new id created-9.
    auto created = makeTrack ("created-9", "Song");
    auto renamed = makeTrack ("created-9", "Song (final)");
    auto otherProject = asked;
    otherProject.projectId = "project-5";

    const std::vector<Case> cases {
        { "still asking for that track", asked, asked, "", created },
        { "the request named the new track", asked, asked, "Song (final)", renamed },
        { "the user picked an existing track meanwhile", makeTrack ("track-4"), asked, "", makeTrack ("track-4") },
        { "the user asked for another new track", makeTrack ("", "Other"), asked, "", makeTrack ("", "Other") },
        { "the user moved to another project", otherProject, asked, "", otherProject },
        { "the upload went to an existing track", asked, makeTrack ("track-4"), "", asked },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.description);
        processor.setTarget (testCase.current);
        projectChanges.changes = 0;

        // The track is adopted only while the current target still equals the uploaded one and
        // that upload asked for a new track; a non-empty new title replaces the title.
        processor.adoptCreatedTrack (testCase.uploaded, "created-9", testCase.newTrackTitle);

        EXPECT_EQ (processor.getTarget(), testCase.expected);
        EXPECT_EQ (processor.link.getLinkedTrackKey(), testCase.expected.getLinkKey());
        // A change is announced only when the target actually changes.
        EXPECT_EQ (projectChanges.changes, testCase.expected == testCase.current ? 0 : 1);
    }
}

TEST_F (ProcessorState, ARejectedSessionSignsOutAndForgetsTheStoredOne)
{
    storeSignedInSession();
    processor.session.uid = "uid-7";
    processor.session.idToken = "id-token";
    processor.session.refreshToken = "refresh-token-7";
    processor.session.idTokenExpiry = 123456;

    // The processor installs this handler on its client.
    ASSERT_NE (processor.client.onSessionRejected, nullptr);
    processor.client.onSessionRejected(); // no editor open: silently
    EXPECT_FALSE (processor.session.isSignedIn());
    EXPECT_TRUE (processor.session.idToken.isEmpty());
    EXPECT_EQ (processor.session.idTokenExpiry, 0);
    // The stored session is removed too, not only the one in memory.
    EXPECT_FALSE (processor.sessionStore.loadSession().has_value());

    int editorCalls = 0;
    // With an editor callback set, a rejection notifies it once.
    processor.onSessionEnded = [&] { ++editorCalls; };
    processor.onSessionRejected();
    EXPECT_EQ (editorCalls, 1);
}

TEST_F (ProcessorState, AHostThreadSavesWholeTargetsWhileTheEditorChangesThem)
{
    const auto first = makeTrack ("track-1", "First");
    // A longer title makes the two targets differ in size, so a half-copied target has more ways
    // to show.
    const auto second = makeTrack ("", "A much longer title for the second track, so the copies differ in size");
    std::atomic<bool> done { false };
    std::atomic<int> tornSaves { 0 };

    // Plays the host: saves and parses the state in a loop until the main thread is done.
    std::thread host (
        [&]
        {
            while (! done.load())
            {
                juce::MemoryBlock blob;
                processor.getStateInformation (blob);
                const auto saved = PluginState::readFrom (blob.getData(), (int) blob.getSize());

                // A save is torn if it cannot be read, or if its target is none of first, second
                // or the empty target present before the first setTarget.
                if (! saved.has_value() ||
                    (saved->target != first && saved->target != second && saved->target != TrackTarget {}))
                    ++tornSaves;
            }
        });

    // Alternates the targets 2000 times from this thread while the host thread saves.
    for (int i = 0; i < 2000; ++i)
        processor.setTarget (i % 2 == 0 ? first : second);

    done = true;
    host.join();
    EXPECT_EQ (tornSaves.load(), 0);
}
