/*
 * Tests how link texts are written and read, and how peaks are raised and taken. Texts are cut to
 * whole UTF-8 characters within 95 bytes plus a terminator. A sequence counter, even when the text
 * is settled, lets readers reject a text that is odd-numbered, torn or not valid UTF-8 by reading
 * it as empty. A writer thread checks that a concurrent reader never sees a mixture of two texts.
 */
#include "shared/link/LanecastLink.h"
#include "shared/link/LinkAtomic.h"
#include "tests/support/NamedAfterCase.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace
{
    juce::String repeated (const char* piece, int times)
    {
        return juce::String::repeatedString (juce::String::fromUTF8 (piece), times);
    }

    struct TruncationCase
    {
        const char* name;
        juce::String value;
        juce::String expected;
    };

    class LinkTextTruncation : public testing::TestWithParam<TruncationCase>
    {
    };

    // The strlen check shows the terminator sits right after the kept bytes, with no partial
    // character left before it.
    TEST_P (LinkTextTruncation, KeepsWholeCharactersWithinNinetyFiveBytes)
    {
        LinkText text {};
        LanecastLink::writeText (text, GetParam().value);

        EXPECT_EQ (LanecastLink::readText (text), GetParam().expected);

        char bytes[LinkText::capacity];
        std::memcpy (bytes, text.text, sizeof (bytes));
        EXPECT_EQ (std::strlen (bytes), GetParam().expected.getNumBytesAsUTF8());
    }

    INSTANTIATE_TEST_SUITE_P (
        Values, LinkTextTruncation,
        testing::Values (
            TruncationCase { "empty", {}, {} }, TruncationCase { "exactly95", repeated ("a", 95), repeated ("a", 95) },
            TruncationCase { "ascii96", repeated ("a", 96), repeated ("a", 95) },
            TruncationCase { "twoByteFits", repeated ("a", 93) + juce::String::fromUTF8 ("\xc3\xa9"),
                             repeated ("a", 93) + juce::String::fromUTF8 ("\xc3\xa9") },
            TruncationCase { "twoByteSplit", repeated ("a", 94) + juce::String::fromUTF8 ("\xc3\xa9"),
                             repeated ("a", 94) },
            TruncationCase { "threeByteSplit", repeated ("a", 93) + juce::String::fromUTF8 ("\xe2\x82\xac"),
                             repeated ("a", 93) },
            TruncationCase { "fourByteRun", repeated ("\xf0\x9f\x8e\xb8", 30), repeated ("\xf0\x9f\x8e\xb8", 23) }),
        NamedAfterCase());

    TEST (LinkText, WriterLeavesAnEvenSequenceAndRewritesShorterTextsCleanly)
    {
        LinkText text {};
        LanecastLink::writeText (text, repeated ("x", 60));
        // The shorter second text must be terminated, so none of the earlier 60 bytes show
        // through.
        LanecastLink::writeText (text, "Bass");

        EXPECT_EQ (text.sequence % 2, 0u);
        EXPECT_EQ (LanecastLink::readText (text), "Bass");
    }

    TEST (LinkText, OddSequenceFromACrashedWriterReadsEmptyUntilTheNextWrite)
    {
        LinkText text {};
        LanecastLink::writeText (text, "Vocals");
        text.sequence = 7; // a writer died between its two stores

        // An odd sequence marks a write in progress, and the reader returns empty instead of
        // waiting.
        EXPECT_EQ (LanecastLink::readText (text), juce::String());

        LanecastLink::writeText (text, "Drums");

        EXPECT_EQ (text.sequence % 2, 0u);
        EXPECT_EQ (LanecastLink::readText (text), "Drums");
    }

    TEST (LinkText, BytesThatAreNotUtf8ReadAsEmpty)
    {
        LinkText text {};
        const unsigned char garbage[] = { 0x41, 0xff, 0xfe, 0x80, 0x00 };
        std::memcpy (text.text, garbage, sizeof (garbage));

        // The leading valid byte is not kept: invalid UTF-8 anywhere makes the whole text read as
        // empty.
        EXPECT_EQ (LanecastLink::readText (text), juce::String());
    }

    TEST (LinkText, MissingTerminatorIsCutAtTheLastByte)
    {
        LinkText text {};
        std::memset (text.text, 'z', sizeof (text.text));

        // All 96 bytes are 'z', so the reader keeps 95 of them as if the last byte were the
        // terminator.
        EXPECT_EQ (LanecastLink::readText (text), repeated ("z", 95));
    }

    TEST (LinkText, ReaderNeverSeesATornTextWhileTheWriterRuns)
    {
        LinkText text {};
        const auto first = repeated ("A", 90);
        const auto second = repeated ("b", 40);
        LanecastLink::writeText (text, first);

        std::atomic<bool> done { false };
        std::thread writer (
            [&]
            {
                for (int i = 0; i < 20000; ++i)
                    LanecastLink::writeText (text, (i % 2) == 0 ? second : first);
                done = true;
            });

        int mismatches = 0;

        while (! done)
        {
            const auto read = LanecastLink::readText (text);

            // An empty read is allowed because it is how an in-progress write shows. Any other
            // value, such as 40 b's followed by leftover A's, is a torn text.
            if (read.isNotEmpty() && read != first && read != second)
                ++mismatches;
        }

        writer.join();
        EXPECT_EQ (mismatches, 0);
    }

    TEST (LinkPeak, RaisesOnlyAndIsTakenOnce)
    {
        float peak = 0.0f;

        // NaN must neither raise the peak nor block the later 0.8f, and the smaller values that
        // follow must not lower it.
        for (const auto value : { 0.5f, 0.3f, std::numeric_limits<float>::quiet_NaN(), 0.8f, 0.1f })
            LinkAtomic::raisePeak (peak, value);

        // takePeak returns the highest value and resets it to zero, so a second take reads 0.
        EXPECT_FLOAT_EQ (LinkAtomic::takePeak (peak), 0.8f);
        EXPECT_FLOAT_EQ (LinkAtomic::takePeak (peak), 0.0f);
    }
} // namespace
