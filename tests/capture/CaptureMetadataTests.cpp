/*
 * Checks how a finished capture's record becomes JSON and comes back from a file. It covers key
 * order and values, null for an unknown PPQ or host position, exact 64-bit positions, tolerant
 * reading of files whose integers overflow, UTF-8 without a byte order mark, and how
 * readStemTimeline turns a timeline into points plus a completeness flag. finishedCapture builds
 * the record that most tests share.
 */
#include "shared/capture/CaptureEngine.h"
#include "shared/capture/CaptureMetadata.h"
#include "shared/readers/JsonReader.h"
#include "tests/support/NamedAfterCase.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace
{
    // The lowest int64 marks an unknown host position; the tests expect it written as null and
    // read back as this value.
    constexpr auto noPosition = std::numeric_limits<juce::int64>::min();

    CaptureEngine::Result finishedCapture()
    {
        CaptureEngine::Result result;
        result.file =
            juce::File ("/home/someone/.local/share/Velmora Mixvane/Captures/Velmora Mixvane 2026-01-02 03-04-05.wav");
        result.sampleRate = 48000.0;
        result.channels = 2;
        result.offline = true;
        result.samples = 96000;
        result.timelineStartSamples = 24000;
        result.peak = 0.5f;
        result.blocks = 188;
        result.blocksWithoutPosition = 2;
        result.startTrimmed = -100;
        result.timelineComplete = true;
        result.detectedBy = "offline flag";
        result.renderSpeed = 12.5;
        // Three timeline points but only two PPQ values, the second NaN, so the PPQ list may be
        // shorter than the timeline.
        result.timeline = { { 0, 24000 }, { 48000, 96000 }, { 60000, 200000 } };
        result.timelinePpq = { 1.0, std::numeric_limits<double>::quiet_NaN() };
        result.bpm = 120.0;
        return result;
    }

    // Keys are gathered in the order the object holds them, so the expected string fixes the order
    // as well as the set of seventeen.
    TEST (CaptureMetadata, HasTheSeventeenKeysInOrderWithTheRecordsValues)
    {
        const auto json = finishedCapture().toJson();
        auto* object = json.getDynamicObject();
        ASSERT_NE (object, nullptr);

        juce::StringArray keys;
        for (const auto& property : object->getProperties())
            keys.add (property.name.toString());

        EXPECT_EQ (keys.joinIntoString (","),
                   "file,sampleRate,channels,offline,samples,timelineStartSamples,peak,droppedAudio,blocks,"
                   "blocksWithoutPosition,startTrimmed,timelineComplete,detectedBy,renderSpeed,timeline,bpm,error");

        // Only the file name is written, not the folder path.
        EXPECT_EQ (json["file"].toString(), "Velmora Mixvane 2026-01-02 03-04-05.wav");
        EXPECT_EQ ((double) json["sampleRate"], 48000.0);
        EXPECT_EQ ((int) json["channels"], 2);
        EXPECT_TRUE (json["offline"].isBool());
        EXPECT_EQ ((juce::int64) json["samples"], 96000);
        EXPECT_EQ ((juce::int64) json["startTrimmed"], -100);
        EXPECT_EQ ((double) json["peak"], 0.5);
        EXPECT_EQ (json["detectedBy"].toString(), "offline flag");
        EXPECT_EQ ((double) json["renderSpeed"], 12.5);
        EXPECT_EQ ((double) json["bpm"], 120.0);
        EXPECT_TRUE (json["error"].isString());
    }

    // A PPQ that is missing, NaN or infinite is written as null; the positions stay exact 64-bit integers.
    TEST (CaptureMetadata, TimelineEntriesCarryNullForUnknownPpq)
    {
        auto result = finishedCapture();
        // The largest int64 cannot be held exactly by a double, so the later exact comparison
        // shows positions keep their full 64 bits.
        result.timeline.push_back ({ 0x123456789ab, 0x7fffffffffffffff });
        result.timelinePpq.push_back (std::numeric_limits<double>::infinity());

        const auto json = result.toJson();
        const auto* timeline = json["timeline"].getArray();
        ASSERT_NE (timeline, nullptr);
        ASSERT_EQ (timeline->size(), 4);

        // Each entry is written as a three-element array; element 2 holds the PPQ.
        EXPECT_EQ ((double) (*timeline)[0][2], 1.0);

        for (int i = 1; i < 4; ++i)
            EXPECT_TRUE ((*timeline)[i][2].isVoid()) << "entry " << i;

        EXPECT_EQ ((juce::int64) (*timeline)[3][0], 0x123456789ab);
        EXPECT_EQ ((juce::int64) (*timeline)[3][1], 0x7fffffffffffffff);
        // The void PPQ values are serialised as JSON null.
        EXPECT_TRUE (juce::JSON::toString (json).contains ("null"));
    }

    TEST (CaptureMetadata, EmptyTimelineAndUnknownStartAreWrittenAsSuch)
    {
        CaptureEngine::Result result;
        result.timelineStartSamples = noPosition;

        const auto json = result.toJson();
        const auto text = juce::JSON::toString (json, true);

        EXPECT_EQ (json["timeline"].getArray()->size(), 0);
        EXPECT_TRUE (json["timelineStartSamples"].isVoid());
        EXPECT_TRUE (text.contains ("\"timelineStartSamples\": null")) << text;
        // The lowest int64 must not appear as a number in the text.
        EXPECT_FALSE (text.contains ("-9223372036854775808")) << text;
        EXPECT_TRUE (text.contains ("\"timeline\": []")) << text;
    }

    // The lowest and highest positions a host can give, and an unknown one, come back from the file as they were.
    TEST (CaptureMetadata, HostPositionsRoundTripThroughTheFileWithNullForUnknown)
    {
        TemporaryFolder folder;
        const auto file = folder.getChildFile ("slot-0.json");

        constexpr auto top = std::numeric_limits<juce::int64>::max();

        // The lowest known position, the highest, a negative one and the unknown marker each go
        // through both the start field and a timeline point.
        for (const auto position : { noPosition, noPosition + 1, top, juce::int64 { -5 } })
        {
            SCOPED_TRACE (position);
            auto result = finishedCapture();
            result.timelineStartSamples = position;
            result.timeline = { { 0, position } };
            ASSERT_TRUE (writeCaptureMetadata (result.toJson(), file));

            const auto parsed = readCaptureMetadata (file);
            EXPECT_EQ (hostPositionFromJson (parsed["timelineStartSamples"]), position);
            EXPECT_EQ (hostPositionFromJson (parsed["timeline"][0][1]), position);
        }
    }

    // Earlier versions wrote an unknown position as the lowest int64, which JUCE's parser overflows on.
    TEST (CaptureMetadata, FilesOfEarlierVersionsReadTheirUnknownPositionAsUnknown)
    {
        TemporaryFolder folder;
        const auto file = folder.getChildFile ("slot-3.json");
        // The same digits and escaped quotes inside the file name must stay plain text; "blocks"
        // exceeds 64 bits, and 1.5e3 is a whole number written as a double.
        ASSERT_TRUE (file.replaceWithText (R"({
  "file": "slot -9223372036854775808 \"quoted\".wav",
  "samples": 96000,
  "timelineStartSamples": -9223372036854775808,
  "blocks": 99999999999999999999,
  "startTrimmed": -9223372036854775807,
  "timelineComplete": true,
  "timeline": [[0, 48000, null], [1.5e3, -9223372036854775808, 2.0]],
  "bpm": 120.0
})"));

        const auto json = readCaptureMetadata (file);
        ASSERT_TRUE (json.isObject());
        EXPECT_EQ (json["file"].text(), juce::String ("slot -9223372036854775808 \"quoted\".wav"));
        EXPECT_EQ (json["samples"].wholeNumber(), 96000);
        EXPECT_EQ (hostPositionFromJson (json["timelineStartSamples"]), noPosition);
        // A value that cannot fit in 64 bits gives no whole number instead of a wrapped one.
        EXPECT_EQ (json["blocks"].wholeNumber(), std::nullopt);
        EXPECT_EQ (json["startTrimmed"].wholeNumber(), noPosition + 1);
        EXPECT_EQ (json["bpm"].number(), 120.0);

        // A timeline with a position nobody knows cannot place the stem.
        bool complete = true;
        EXPECT_TRUE (readStemTimeline (json, complete).empty());
        EXPECT_FALSE (complete);

        // A file that does not exist reads as a value that does not exist.
        EXPECT_FALSE (readCaptureMetadata (folder.getChildFile ("missing.json")).exists());
    }

    TEST (CaptureMetadata, WrittenFileIsUtf8WithoutBomAndReadsBackTheTimeline)
    {
        TemporaryFolder folder;
        const auto file = folder.getChildFile ("master.json");
        // The file first holds longer text, so writing must replace it entirely or the tail would
        // spoil the JSON.
        ASSERT_TRUE (file.replaceWithText ("an earlier file that is much longer than nothing at all"));

        auto json = finishedCapture().toJson();
        json.getDynamicObject()->setProperty ("plugin", "Velmora Mixvane");
        ASSERT_TRUE (writeCaptureMetadata (json, file));

        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        ASSERT_GT (bytes.getSize(), 3u);
        // The first byte is the opening brace, so no byte order mark precedes it.
        EXPECT_EQ ((juce::uint8) bytes[0], (juce::uint8) '{');

        const auto parsed = readCaptureMetadata (file);
        EXPECT_EQ (parsed["plugin"].text(), juce::String ("Velmora Mixvane"));

        bool complete = false;
        const auto timeline = readStemTimeline (parsed, complete);

        EXPECT_TRUE (complete);
        // The three points come back as written; PPQ is not part of a timeline point.
        EXPECT_EQ (timeline, finishedCapture().timeline);
    }

    struct StemTimelineCase
    {
        const char* name;
        const char* json;
        std::vector<TimelinePoint> expected;
        bool complete;
    };

    class StemTimeline : public testing::TestWithParam<StemTimelineCase>
    {
    };

    TEST_P (StemTimeline, ReadsPositionsAndRefusesMalformedOnes)
    {
        // The flag starts as the opposite of the expected result, so a readStemTimeline that left
        // it untouched would fail.
        bool complete = ! GetParam().complete;
        const auto timeline = readStemTimeline (JsonReader::read (GetParam().json), complete);

        EXPECT_EQ (timeline, GetParam().expected);
        EXPECT_EQ (complete, GetParam().complete);
    }

    // Entries that are not arrays of at least two elements are skipped. A position that is text,
    // null, fractional or beyond 64 bits empties the whole timeline and clears the flag, while
    // whole doubles such as 4.8e4 are accepted. A missing or non-boolean flag, a top level that is
    // not an object, or text that does not parse all leave the result incomplete.
    INSTANTIATE_TEST_SUITE_P (
        Values, StemTimeline,
        testing::Values (
            StemTimelineCase { "complete",
                               R"({"timelineComplete": true, "timeline": [[0, 100, 1.5], [10, 500, null]]})",
                               { { 0, 100 }, { 10, 500 } },
                               true },
            StemTimelineCase {
                "incomplete", R"({"timelineComplete": false, "timeline": [[0, 100, 1.5]]})", { { 0, 100 } }, false },
            StemTimelineCase { "missingFlag", R"({"timeline": [[0, 100]]})", { { 0, 100 } }, false },
            StemTimelineCase { "shortEntriesSkipped",
                               R"({"timelineComplete": true, "timeline": [[5], 7, "x", [8, 9]]})",
                               { { 8, 9 } },
                               true },
            StemTimelineCase { "largePositions",
                               R"({"timelineComplete": true, "timeline": [[0, -9000000000000]]})",
                               { { 0, -9000000000000 } },
                               true },
            StemTimelineCase {
                "textPosition", R"({"timelineComplete": true, "timeline": [[0, 100], ["abc", 5]]})", {}, false },
            StemTimelineCase { "nullPosition", R"({"timelineComplete": true, "timeline": [[0, null]]})", {}, false },
            StemTimelineCase {
                "wholeDoubles", R"({"timelineComplete": true, "timeline": [[0.0, 4.8e4]]})", { { 0, 48000 } }, true },
            StemTimelineCase {
                "fractionalPosition", R"({"timelineComplete": true, "timeline": [[0, 100.5]]})", {}, false },
            StemTimelineCase {
                "positionBeyond64Bits", R"({"timelineComplete": true, "timeline": [[0, 1e300]]})", {}, false },
            StemTimelineCase { "flagAsText", R"({"timelineComplete": "yes", "timeline": []})", {}, false },
            StemTimelineCase { "notAnObject", R"([[0, 100]])", {}, false },
            StemTimelineCase { "notJson", "{ timeline: ", {}, false }),
        NamedAfterCase());
} // namespace
