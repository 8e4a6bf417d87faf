/*
 * Exercises CredentialStore::system() against the Windows Credential Manager. A write lands as a
 * generic credential persisted on the local machine, and reading it with CredReadW shows the given
 * user name and the exact blob. A second write replaces the first, and removing an absent target
 * still succeeds. An empty blob reads back as present but empty, and a blob one byte over
 * maxBlobBytes is refused while the stored one remains. TearDown removes the fixture's random
 * target after each test.
 */
#include "platform/CredentialStore.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <wincred.h>

namespace
{
    // A blob of size bytes, each set to fill, used to land exactly on maxBlobBytes and one byte
    // past it.
    juce::MemoryBlock blobOf (size_t size, char fill)
    {
        juce::MemoryBlock blob (size);
        blob.fillWith ((juce::uint8) fill);
        return blob;
    }

    // The text's UTF-8 bytes, without a terminating null, so the bytes compared are exactly those
    // stored.
    juce::MemoryBlock blobOf (const juce::String& text)
    {
        return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
    }

    // Runs against the real Credential Manager; each test has a target of its own, so parallel runs never meet.
    class WindowsCredentialStore : public testing::Test
    {
    protected:
        // Runs even after a failed test, so no entry outlives it.
        void TearDown() override { store.remove (target); }

        CredentialStore& store { CredentialStore::system() };
        const juce::String target { "com.velmora.plugin.session.velmora-test-" +
                                    juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()) };
    };
} // namespace

TEST_F (WindowsCredentialStore, AnswersForThisUser)
{
    EXPECT_TRUE (store.isPersistent());
}

TEST_F (WindowsCredentialStore, StoresAGenericLocalMachineEntryForTheGivenUser)
{
    const auto blob =
        blobOf (juce::String::fromUTF8 ("{\"uid\":\"u-1\",\"userName\":\"J\xc3\xb8rn\",\"refreshToken\":\"r\"}"));
    ASSERT_TRUE (store.write (target, "session", blob));

    CREDENTIALW* credential = nullptr;
    // Reads through Win32 directly, so the type, persistence, user name and blob are checked apart
    // from store.read.
    ASSERT_TRUE (CredReadW (target.toWideCharPointer(), CRED_TYPE_GENERIC, 0, &credential));
    EXPECT_EQ (credential->Type, (DWORD) CRED_TYPE_GENERIC);
    EXPECT_EQ (credential->Persist, (DWORD) CRED_PERSIST_LOCAL_MACHINE);
    EXPECT_EQ (juce::String (credential->UserName), "session");
    EXPECT_EQ (juce::MemoryBlock (credential->CredentialBlob, credential->CredentialBlobSize), blob);
    CredFree (credential);

    EXPECT_EQ (store.read (target), blob);
}

TEST_F (WindowsCredentialStore, ReplacesAndRemovesTheEntry)
{
    ASSERT_TRUE (store.write (target, "session", blobOf ("first")));
    ASSERT_TRUE (store.write (target, "session", blobOf ("second")));
    EXPECT_EQ (store.read (target), blobOf ("second"));

    EXPECT_TRUE (store.remove (target));
    EXPECT_FALSE (store.read (target).has_value());

    // Nothing left to remove is no failure.
    EXPECT_TRUE (store.remove (target));
}

TEST_F (WindowsCredentialStore, AnEmptyBlobReadsBackEmpty)
{
    ASSERT_TRUE (store.write (target, "session", {}));

    const auto read = store.read (target);
    ASSERT_TRUE (read.has_value());
    EXPECT_TRUE (read->isEmpty());
}

TEST_F (WindowsCredentialStore, KeepsABlobAtTheLimitAndRefusesALongerOneKeepingThePrevious)
{
    const auto atLimit = blobOf (CredentialStore::maxBlobBytes, 'a');
    ASSERT_TRUE (store.write (target, "session", atLimit));
    EXPECT_EQ (store.read (target), atLimit);

    // The refused write must leave the earlier blob as it was.
    EXPECT_FALSE (store.write (target, "session", blobOf (CredentialStore::maxBlobBytes + 1, 'b')));
    EXPECT_EQ (store.read (target), atLimit);
}

TEST_F (WindowsCredentialStore, TargetsAreSeparateEntries)
{
    const auto otherTarget = target + "-staging";
    ASSERT_TRUE (store.write (target, "session", blobOf ("this deployment")));

    // A target that only extends another one by a suffix is its own absent entry; reading it gives
    // nothing and removing it still succeeds.
    EXPECT_FALSE (store.read (otherTarget).has_value());
    EXPECT_TRUE (store.remove (otherTarget));
    EXPECT_EQ (store.read (target), blobOf ("this deployment"));
}
