/*
 * Table-driven tests for four readers that turn a parsed JSON answer into a record: link start,
 * link status, link confirm and sign-in. Each row gives the answer text and the expected record,
 * and its name is passed to the instantiation through NamedAfterCase. The link-start and status
 * readers always return a record with the members they could not read left empty or zero; link
 * start also reports completeness. The sign-in reader returns no record at all when a required
 * text is missing.
 */
#include "mixvane/service/LinkConfirmAnswer.h"
#include "mixvane/service/LinkStartAnswer.h"
#include "mixvane/service/LinkStatusAnswer.h"
#include "mixvane/service/SignInAnswer.h"
#include "shared/readers/JsonReader.h"
#include "tests/support/NamedAfterCase.h"

#include <gtest/gtest.h>

// The sign-in answers, each member read by its type and range: one of another type, or out of range, reads
// as missing, and a link or a session that lacks what it needs is no record at all.
namespace
{
    // One row for the link-start reader: the record expected from the answer, even when it is
    // partial, and whether isComplete should hold.
    struct LinkStartCase
    {
        const char* name;
        const char* answer;
        LinkStartAnswer record;
        bool complete;
    };

    class LinkStartAnswerReader : public testing::TestWithParam<LinkStartCase>
    {
    };

    // The status reader has no completeness flag, so each row gives only the record expected for
    // its answer.
    struct LinkStatusCase
    {
        const char* name;
        const char* answer;
        LinkStatusAnswer record;
    };

    class LinkStatusAnswerReader : public testing::TestWithParam<LinkStatusCase>
    {
    };

    // Only the custom token is compared, as text; an empty string means the reader found no usable
    // token.
    struct LinkConfirmCase
    {
        const char* name;
        const char* answer;
        const char* customToken;
    };

    class LinkConfirmAnswerReader : public testing::TestWithParam<LinkConfirmCase>
    {
    };

    // An empty optional marks the rows where the sign-in reader must return no record.
    struct SignInCase
    {
        const char* name;
        const char* answer;
        std::optional<SignInAnswer> record;
    };

    class SignInAnswerReader : public testing::TestWithParam<SignInCase>
    {
    };

    // Arguments follow the table's members: link id, poll secret, url, web url, then expiry, where
    // 0 stands for none.
    LinkStartAnswer link (const char* linkId, const char* secret, const char* url, const char* webUrl,
                          juce::int64 expiresAt)
    {
        return { linkId, secret, url, webUrl, expiresAt };
    }

    // Arguments are the local id, the id token, the refresh token and the expiresIn lifetime in
    // seconds, where 0 stands for none.
    SignInAnswer session (const char* localId, const char* idToken, const char* refreshToken, juce::int64 seconds)
    {
        return { localId, idToken, refreshToken, seconds };
    }
} // namespace

TEST_P (LinkStartAnswerReader, ReadsEachMemberByItsTypeAndRange)
{
    const auto read = LinkStartAnswer::read (JsonReader::read (GetParam().answer));

    // The whole record is compared first, so a partial read is checked member by member, then
    // completeness is checked on its own.
    EXPECT_EQ (read, GetParam().record);
    EXPECT_EQ (read.isComplete(), GetParam().complete);
}

// Numbers read as their text, so linkId 42 becomes "42", and a numeric string expiry reads as a
// number. A bad or missing webUrl reads as empty and still leaves the link complete, so webUrl is
// optional. An expiry that is missing, a date string, negative, 1e300 or an object reads as 0, and
// the link is then incomplete. The row with an expiry of 5 is complete, so any positive expiry is
// enough.
INSTANTIATE_TEST_SUITE_P (
    Answers, LinkStartAnswerReader,
    testing::Values (
        LinkStartCase {
            "Complete",
            R"({"linkId":"L1","pollSecret":"S1","url":"https://x/l","webUrl":"https://x/w","expiresAt":1767323045000})",
            link ("L1", "S1", "https://x/l", "https://x/w", 1767323045000), true },
        LinkStartCase { "NumbersAsTheirText", R"({"linkId":42,"pollSecret":7,"url":"u","expiresAt":"1767323045000"})",
                        link ("42", "7", "u", "", 1767323045000), true },
        LinkStartCase { "NoWebAddress", R"({"linkId":"L1","pollSecret":"S1","url":"u","expiresAt":1767323045000})",
                        link ("L1", "S1", "u", "", 1767323045000), true },
        // A link without a readable end of life would be renewed at every tick of the countdown.
        LinkStartCase { "NoExpiry", R"({"linkId":"L1","pollSecret":"S1","url":"u"})", link ("L1", "S1", "u", "", 0),
                        false },
        LinkStartCase { "ExpiryADateText",
                        R"({"linkId":"L1","pollSecret":"S1","url":"u","expiresAt":"2026-01-02T03:04:05Z"})",
                        link ("L1", "S1", "u", "", 0), false },
        LinkStartCase { "NoLinkId", R"({"pollSecret":"S1","url":"u"})", link ("", "S1", "u", "", 0), false },
        LinkStartCase { "NoPollSecret", R"({"linkId":"L1","url":"u"})", link ("L1", "", "u", "", 0), false },
        LinkStartCase { "NoUrl", R"({"linkId":"L1","pollSecret":"S1","webUrl":"w"})", link ("L1", "S1", "", "w", 0),
                        false },
        LinkStartCase { "EmptyLinkId", R"({"linkId":"","pollSecret":"S1","url":"u"})", link ("", "S1", "u", "", 0),
                        false },
        LinkStartCase { "LinkIdAnObject", R"({"linkId":{"id":"L1"},"pollSecret":"S1","url":"u"})",
                        link ("", "S1", "u", "", 0), false },
        LinkStartCase { "SecretAnArray", R"({"linkId":"L1","pollSecret":["S1"],"url":"u"})",
                        link ("L1", "", "u", "", 0), false },
        LinkStartCase { "UrlAFlag", R"({"linkId":"L1","pollSecret":"S1","url":true})", link ("L1", "S1", "", "", 0),
                        false },
        LinkStartCase { "WebUrlAnObject",
                        R"({"linkId":"L1","pollSecret":"S1","url":"u","webUrl":{"a":1},"expiresAt":5})",
                        link ("L1", "S1", "u", "", 5), true },
        LinkStartCase { "ExpiryOutOfRange", R"({"linkId":"L1","pollSecret":"S1","url":"u","expiresAt":1e300})",
                        link ("L1", "S1", "u", "", 0), false },
        LinkStartCase { "ExpiryNegative", R"({"linkId":"L1","pollSecret":"S1","url":"u","expiresAt":-5})",
                        link ("L1", "S1", "u", "", 0), false },
        LinkStartCase { "ExpiryAnObject", R"({"linkId":"L1","pollSecret":"S1","url":"u","expiresAt":{"t":1}})",
                        link ("L1", "S1", "u", "", 0), false },
        LinkStartCase { "AnArray", "[1,2]", link ("", "", "", "", 0), false },
        LinkStartCase { "NoAnswer", "", link ("", "", "", "", 0), false }),
    NamedAfterCase());

TEST_P (LinkStatusAnswerReader, ReadsEachMemberByItsType)
{
    // Status answers are never rejected: a member of the wrong type reads as empty, and a bare
    // JSON string or no answer gives an all-empty record.
    EXPECT_EQ (LinkStatusAnswer::read (JsonReader::read (GetParam().answer)), GetParam().record);
}

// A numeric userName of 12 reads as "12", while object and array members read as empty; a missing
// status leaves the other members readable.
INSTANTIATE_TEST_SUITE_P (
    Answers, LinkStatusAnswerReader,
    testing::Values (LinkStatusCase { "Claimed",
                                      R"({"status":"claimed","userName":"Ada","profilePicture":"https://x/p.png"})",
                                      { "claimed", "Ada", "https://x/p.png" } },
                     LinkStatusCase { "Pending", R"({"status":"pending"})", { "pending", "", "" } },
                     LinkStatusCase { "NoStatus", R"({"userName":"Ada"})", { "", "Ada", "" } },
                     LinkStatusCase {
                         "StatusAnObject", R"({"status":{"s":"claimed"},"userName":"Ada"})", { "", "Ada", "" } },
                     LinkStatusCase { "NameAnObject",
                                      R"({"status":"claimed","userName":{"n":"Ada"},"profilePicture":"p"})",
                                      { "claimed", "", "p" } },
                     LinkStatusCase { "PictureAnArray",
                                      R"({"status":"claimed","userName":"Ada","profilePicture":["p"]})",
                                      { "claimed", "Ada", "" } },
                     LinkStatusCase { "NameANumber", R"({"status":"claimed","userName":12})", { "claimed", "12", "" } },
                     LinkStatusCase { "AText", R"("claimed")", { "", "", "" } },
                     LinkStatusCase { "NoAnswer", "", { "", "", "" } }),
    NamedAfterCase());

TEST_P (LinkConfirmAnswerReader, ReadsTheTokenByItsType)
{
    // The token is compared as text, so a missing token and a rejected one look alike.
    EXPECT_EQ (LinkConfirmAnswer::read (JsonReader::read (GetParam().answer)).customToken,
               juce::String (GetParam().customToken));
}

// Only a string token survives; an object, false, an array answer or no answer all give an empty
// token.
INSTANTIATE_TEST_SUITE_P (Answers, LinkConfirmAnswerReader,
                          testing::Values (LinkConfirmCase { "Token", R"({"customToken":"T1"})", "T1" },
                                           LinkConfirmCase { "NoToken", "{}", "" },
                                           LinkConfirmCase { "TokenAnObject", R"({"customToken":{"t":"T1"}})", "" },
                                           LinkConfirmCase { "TokenAFlag", R"({"customToken":false})", "" },
                                           LinkConfirmCase { "AnArray", R"(["T1"])", "" },
                                           LinkConfirmCase { "NoAnswer", "", "" }),
                          NamedAfterCase());

TEST_P (SignInAnswerReader, ReadsEachMemberByItsTypeAndRange)
{
    const auto read = SignInAnswer::read (JsonReader::read (GetParam().answer));

    // Presence is asserted first, so the record is only dereferenced when both sides hold one.
    ASSERT_EQ (read.has_value(), GetParam().record.has_value());

    if (read.has_value())
    {
        EXPECT_EQ (*read, *GetParam().record);
    }
}

// expiresIn is read as text such as "3600" or as a number such as 60. A value that is missing,
// negative, an object or the out-of-range "999999999999" reads as 0 and still yields a record. A
// missing, empty or wrongly typed localId, idToken or refreshToken gives no record. Unlike linkId
// in the link-start rows, a numeric localId of 5 is rejected rather than read as text.
INSTANTIATE_TEST_SUITE_P (
    Answers, SignInAnswerReader,
    testing::Values (
        SignInCase { "Complete", R"({"localId":"U1","idToken":"I1","refreshToken":"R1","expiresIn":"3600"})",
                     session ("U1", "I1", "R1", 3600) },
        SignInCase { "LifetimeANumber", R"({"localId":"U1","idToken":"I1","refreshToken":"R1","expiresIn":60})",
                     session ("U1", "I1", "R1", 60) },
        SignInCase { "NoLifetime", R"({"localId":"U1","idToken":"I1","refreshToken":"R1"})",
                     session ("U1", "I1", "R1", 0) },
        SignInCase { "LifetimeOutOfRange",
                     R"({"localId":"U1","idToken":"I1","refreshToken":"R1","expiresIn":"999999999999"})",
                     session ("U1", "I1", "R1", 0) },
        SignInCase { "LifetimeNegative", R"({"localId":"U1","idToken":"I1","refreshToken":"R1","expiresIn":-60})",
                     session ("U1", "I1", "R1", 0) },
        SignInCase { "LifetimeAnObject", R"({"localId":"U1","idToken":"I1","refreshToken":"R1","expiresIn":{"s":1}})",
                     session ("U1", "I1", "R1", 0) },
        SignInCase { "NoLocalId", R"({"idToken":"I1","refreshToken":"R1","expiresIn":"3600"})", std::nullopt },
        SignInCase { "NoIdToken", R"({"localId":"U1","refreshToken":"R1","expiresIn":"3600"})", std::nullopt },
        SignInCase { "NoRefreshToken", R"({"localId":"U1","idToken":"I1","expiresIn":"3600"})", std::nullopt },
        SignInCase { "EmptyRefreshToken", R"({"localId":"U1","idToken":"I1","refreshToken":""})", std::nullopt },
        SignInCase { "LocalIdANumber", R"({"localId":5,"idToken":"I1","refreshToken":"R1"})", std::nullopt },
        SignInCase { "IdTokenAnObject", R"({"localId":"U1","idToken":{"t":"I1"},"refreshToken":"R1"})", std::nullopt },
        SignInCase { "AnArray", "[1,2]", std::nullopt }, SignInCase { "NoAnswer", "", std::nullopt }),
    NamedAfterCase());
