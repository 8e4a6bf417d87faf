/*
 * Checks how a track target turns into link key text and a 64-bit link key. The text joins artist,
 * project and track ids, uses "new:" plus the title when the track id is empty, and is empty with
 * a key of 0 when there is no artist. A separate test checks that isLinked needs an artist and a
 * project but no track.
 */
#include "mixvane/service/TrackTarget.h"

#include <gtest/gtest.h>

namespace
{
    TrackTarget makeTarget (juce::String artistId, juce::String projectId, juce::String trackId,
                            juce::String trackTitle)
    {
        TrackTarget target;
        target.artistId = std::move (artistId);
        target.projectId = std::move (projectId);
        target.trackId = std::move (trackId);
        target.trackTitle = std::move (trackTitle);
        // Display fields are set on every target, so a key that depended on them would break the
        // expected values.
        target.artistName = "Display names never count";
        target.coverUrl = "https://example.invalid/cover.webp";
        return target;
    }

    struct LinkKeyCase
    {
        const char* description;
        TrackTarget target;
        juce::String keyText;
        juce::int64 linkKey;
    };
} // namespace

// The expected keys are the 64-bit hash h = h * 101 + code point, worked out independently, because
// other instances, possibly of another build, compare these numbers through the link file.
TEST (TrackTargetTest, LinkKeyFollowsTheKeyText)
{
    const std::vector<LinkKeyCase> cases {
        { "existing track", makeTarget ("a", "p", "t", "Song"), "a/p/t", 10143430419 },
        { "track ids are case-sensitive", makeTarget ("a", "p", "T", ""), "a/p/T", 10143430387 },
        { "new track", makeTarget ("a", "p", "", "Song"), "a/p/new:Song", 3683728468339811934 },
        { "new track without a title", makeTarget ("a", "p", "", ""), "a/p/new:", 10450786498986691 },
        { "hash runs over code points, not UTF-8 bytes",
          makeTarget ("artist-7", "project-3", "", juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9 \xe2\x98\x95"))),
          juce::String (juce::CharPointer_UTF8 ("artist-7/project-3/new:Caf\xc3\xa9 \xe2\x98\x95")),
          4571718463107159264 },
        { "no artist", makeTarget ("", "p", "t", "Song"), "", 0 },
        { "nothing linked", TrackTarget {}, "", 0 },
    };

    for (const auto& testCase : cases)
    {
        // Labels each failure with its case's description.
        SCOPED_TRACE (testCase.description);
        EXPECT_EQ (testCase.target.getKeyText(), testCase.keyText);
        EXPECT_EQ (testCase.target.getLinkKey(), testCase.linkKey);
    }
}

TEST (TrackTargetTest, LinkedNeedsAnArtistAndAProject)
{
    // An empty track id still counts as linked, like the "new:" key above.
    EXPECT_TRUE (makeTarget ("a", "p", "", "").isLinked());
    EXPECT_FALSE (makeTarget ("", "p", "t", "").isLinked());
    EXPECT_FALSE (makeTarget ("a", "", "t", "").isLinked());
}
