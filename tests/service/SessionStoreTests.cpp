/*
 * Tests the session store against an in-memory credential store and, where one answers, against
 * the system Secret Service. Each test saves, loads or clears one entry whose target is built from
 * the deployment name given to the store. The tests check the exact JSON blob that sessionToJson
 * writes and that the id token and expiry are not stored. They also check that only the picture
 * address is dropped when the blob would pass the size limit, and that a refused write leaves the
 * earlier entry in place. Blobs that cannot be parsed or lack a usable refresh token load as no
 * session.
 */
#include "mixvane/service/SessionStore.h"
#include "tests/service/MemoryCredentialStore.h"
#include "tests/service/ServiceTestSupport.h"
#include "tests/support/SignedInSession.h"

using namespace ServiceTest;

namespace
{
    // Gives the session an id token with an expiry and a picture address, so later tests can show
    // which of these a save keeps.
    AccountSession signedInSession()
    {
        auto session = SignedInSession ("uid-1", "Ann", "refresh-1").withIdTokenUntil (1767323045000);
        session.profilePictureUrl = "https://pictures.velmora.test/ann.webp";
        return session;
    }

    // A session whose blob with the picture address is exactly the given number of bytes.
    AccountSession sessionWithBlobSize (size_t bytes, const juce::String& userName)
    {
        // The wanted size must be at least the size of the blob with the short address, because
        // the size_t difference below would otherwise wrap.
        auto session = signedInSession();
        session.userName = userName;
        session.profilePictureUrl = "https://pictures.velmora.test/";
        // The blob is measured with the picture included, because the padding targets the size of
        // the blob that still has the picture.
        const auto shortBytes = SessionStore::sessionToJson (session, true).getNumBytesAsUTF8();
        // Each added "p" adds one UTF-8 byte. For example, a short blob of 140 bytes and a target
        // of 2560 gets 2420 letters appended, which makes the blob exactly 2560 bytes.
        session.profilePictureUrl += juce::String::repeatedString ("p", (int) (bytes - shortBytes));
        return session;
    }

    bool storedWithPicture (const MemoryCredentialStore& store, const juce::String& target)
    {
        // Looks at the raw stored bytes for the member name, so the result shows what the store
        // wrote and not what a load gives back; at() throws if there is no entry under the target.
        return store.entries.at (target).toString().contains ("\"profilePictureUrl\"");
    }

    class SessionStoreTest : public testing::Test
    {
    protected:
        // Declared before store so it is built first, because store takes it in its constructor.
        MemoryCredentialStore credentials;
        SessionStore store { credentials, "velmora-test" };
    };
} // namespace

TEST_F (SessionStoreTest, BlobHoldsTheFourTextsInOrderOnOneLine)
{
    // The expected text fixes the member order and the spacing after every colon and comma; with
    // false the picture member is left out and the other three keep their order.
    EXPECT_EQ (
        SessionStore::sessionToJson (signedInSession(), true),
        R"({"uid": "uid-1", "userName": "Ann", "profilePictureUrl": "https://pictures.velmora.test/ann.webp", "refreshToken": "refresh-1"})");
    EXPECT_EQ (SessionStore::sessionToJson (signedInSession(), false),
               R"({"uid": "uid-1", "userName": "Ann", "refreshToken": "refresh-1"})");
}

TEST_F (SessionStoreTest, SavedSessionLoadsWithoutIdTokenOrExpiry)
{
    store.saveSession (signedInSession());

    const auto loaded = store.loadSession();

    ASSERT_TRUE (loaded.has_value());
    EXPECT_EQ (loaded->uid, "uid-1");
    EXPECT_EQ (loaded->userName, "Ann");
    EXPECT_EQ (loaded->profilePictureUrl, "https://pictures.velmora.test/ann.webp");
    EXPECT_TRUE (sameToken (loaded->refreshToken, "refresh-1"));
    // Only the four stored texts come back: the id token, its expiry and the picture image all
    // start empty, whatever the saved session held.
    EXPECT_TRUE (loaded->idToken.isEmpty());
    EXPECT_EQ (loaded->idTokenExpiry, 0);
    EXPECT_FALSE (loaded->picture.isValid());
    // The target is a fixed prefix followed by the deployment name passed to the store's
    // constructor.
    EXPECT_EQ (store.sessionCredentialTarget(), "com.velmora.plugin.session.velmora-test");
}

struct BlobSizeCase
{
    size_t bytes;
    const char* userName;
    bool keepsPicture;
};

class SessionBlobLimit : public SessionStoreTest, public testing::WithParamInterface<BlobSizeCase>
{
};

// One boundary row: at 2560 bytes the address is kept, at 2561 it is dropped, while the user name
// still round-trips and the stored blob never passes maxBlobBytes.
TEST_P (SessionBlobLimit, DropsOnlyThePictureAddressBeyond2560Bytes)
{
    // Read as UTF-8 so that multi-byte names are padded by their byte count, not their character
    // count.
    const auto session = sessionWithBlobSize (GetParam().bytes, juce::CharPointer_UTF8 (GetParam().userName));

    store.saveSession (session);

    const auto& blob = credentials.entries.at (store.sessionCredentialTarget());
    EXPECT_EQ (storedWithPicture (credentials, store.sessionCredentialTarget()), GetParam().keepsPicture);
    EXPECT_LE (blob.getSize(), CredentialStore::maxBlobBytes);
    EXPECT_EQ (store.loadSession()->userName, session.userName);
}

// The name built from multi-byte UTF-8 sequences shows that the limit counts bytes after encoding.
INSTANTIATE_TEST_SUITE_P (Boundary, SessionBlobLimit,
                          testing::Values (BlobSizeCase { 2560, "Ann", true }, BlobSizeCase { 2561, "Ann", false },
                                           BlobSizeCase { 2560, "Zo\xc3\xab \xe2\x99\xaa", true },
                                           BlobSizeCase { 2561, "Zo\xc3\xab \xe2\x99\xaa", false }));

TEST_F (SessionStoreTest, SessionTooLongEvenWithoutPictureKeepsThePreviousEntry)
{
    store.saveSession (signedInSession());

    auto huge = signedInSession();
    // A 3000-byte name passes the limit even once the picture is dropped, so the save is refused
    // and the earlier entry stays.
    huge.userName = juce::String::repeatedString ("n", 3000);
    store.saveSession (huge);

    ASSERT_TRUE (store.loadSession().has_value());
    EXPECT_EQ (store.loadSession()->userName, "Ann");
}

class UnusableBlobs : public SessionStoreTest, public testing::WithParamInterface<const char*>
{
};

TEST_P (UnusableBlobs, LoadAsNoSession)
{
    const juce::String blob (GetParam());
    // Writes raw bytes straight under the target, skipping saveSession, to feed the loader
    // malformed blobs.
    credentials.entries[store.sessionCredentialTarget()] =
        juce::MemoryBlock (blob.toRawUTF8(), blob.getNumBytesAsUTF8());

    EXPECT_FALSE (store.loadSession().has_value());
}

// Empty text, non-JSON text, an array, an object with no members, and a missing, empty, null or
// object refresh token each load as no session; so does the last row, which lacks its closing
// brace.
INSTANTIATE_TEST_SUITE_P (BlobTable, UnusableBlobs,
                          testing::Values ("", "not json", "[1,2,3]", "{}", R"({"uid":"u","userName":"Ann"})",
                                           R"({"uid":"u","refreshToken":""})", R"({"uid":"u","refreshToken":null})",
                                           R"({"uid":"u","refreshToken":{"nested":"x"}})",
                                           R"({"uid":"u","refreshToken":"r")"));

TEST_F (SessionStoreTest, ClearedOrOtherDeploymentFindsNothing)
{
    store.saveSession (signedInSession());
    // A different deployment name gives a different target in the same credential store, so the
    // saved entry is not visible to it.
    SessionStore otherDeployment (credentials, "velmora-staging");

    EXPECT_FALSE (otherDeployment.loadSession().has_value());
    EXPECT_TRUE (store.loadSession().has_value());

    store.clearSession();

    EXPECT_FALSE (store.loadSession().has_value());
}

namespace
{
    // Runs against the user's Secret Service; the test runner provides one inside dbus-run-session.
    class SecretServiceSessionStoreTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            // Without a persistent system store these tests could not show that anything reached
            // the Secret Service.
            if (! CredentialStore::system().isPersistent())
                GTEST_SKIP() << "no Secret Service answers on this session bus";
        }

        // Clears the entry so a real keyring is not left holding test sessions.
        void TearDown() override { store.clearSession(); }

        // A deployment name of its own, so parallel test programs never share an entry.
        const juce::String cloudProjectId { "velmora-test-" +
                                            juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()) };
        // Declared after cloudProjectId, so the random name is already built when the store is
        // constructed.
        SessionStore store { CredentialStore::system(), cloudProjectId };
    };
} // namespace

TEST_F (SecretServiceSessionStoreTest, WritesTheEntryIntoTheSecretService)
{
    const auto blob = SessionStore::sessionToJson (signedInSession(), true);

    // Writes the blob directly under the store's target and user name, showing that loadSession
    // reads what sessionToJson produces.
    EXPECT_TRUE (CredentialStore::system().write (store.sessionCredentialTarget(), SessionStore::credentialUserName,
                                                  juce::MemoryBlock (blob.toRawUTF8(), blob.getNumBytesAsUTF8())));
    ASSERT_TRUE (store.loadSession().has_value());
    EXPECT_EQ (store.loadSession()->userName, "Ann");
}

TEST_F (SecretServiceSessionStoreTest, KeepsThePictureAddressUpTo2560Bytes)
{
    store.saveSession (sessionWithBlobSize (2560, "Ann"));

    const auto loaded = store.loadSession();
    ASSERT_TRUE (loaded.has_value());
    EXPECT_EQ (loaded->profilePictureUrl.length(), sessionWithBlobSize (2560, "Ann").profilePictureUrl.length());
    EXPECT_TRUE (sameToken (loaded->refreshToken, "refresh-1"));
}

TEST_F (SecretServiceSessionStoreTest, DropsThePictureAddressAt2561Bytes)
{
    store.saveSession (sessionWithBlobSize (2561, "Ann"));

    const auto loaded = store.loadSession();
    ASSERT_TRUE (loaded.has_value());
    EXPECT_TRUE (loaded->profilePictureUrl.isEmpty());
    EXPECT_EQ (loaded->userName, "Ann");
}

TEST_F (SecretServiceSessionStoreTest, RefusesAnOverlongBlobAndKeepsThePreviousEntry)
{
    store.saveSession (signedInSession());

    // One zero-filled byte over the limit; the write must fail and leave the saved session
    // readable.
    const juce::MemoryBlock overlong (CredentialStore::maxBlobBytes + 1, true);
    EXPECT_FALSE (
        CredentialStore::system().write (store.sessionCredentialTarget(), SessionStore::credentialUserName, overlong));

    ASSERT_TRUE (store.loadSession().has_value());
    EXPECT_EQ (store.loadSession()->uid, "uid-1");
}

TEST_F (SecretServiceSessionStoreTest, ClearedSessionIsGone)
{
    store.saveSession (signedInSession());
    store.clearSession();

    EXPECT_FALSE (store.loadSession().has_value());
}

TEST (SystemCredentialStoreWithoutSecretService, KeepsTheSessionForThisProcessOnly)
{
    // Covers the other case, where the system store is not persistent.
    if (CredentialStore::system().isPersistent())
        GTEST_SKIP() << "a Secret Service answers; this covers machines without one";

    SessionStore store (CredentialStore::system(),
                        "velmora-test-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
    const auto blob = SessionStore::sessionToJson (signedInSession(), true);

    // The write reports failure, yet the load below still finds the session, so the entry is held
    // only for the running process and clearSession removes it.
    EXPECT_FALSE (CredentialStore::system().write (store.sessionCredentialTarget(), SessionStore::credentialUserName,
                                                   juce::MemoryBlock (blob.toRawUTF8(), blob.getNumBytesAsUTF8())));
    ASSERT_TRUE (store.loadSession().has_value());
    EXPECT_TRUE (sameToken (store.loadSession()->refreshToken, "refresh-1"));

    store.clearSession();
    EXPECT_FALSE (store.loadSession().has_value());
}
