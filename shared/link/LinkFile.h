#pragma once

#include <juce_core/juce_core.h>

#include <bit>
#include <cstddef>

/*  The instance-link file: one file per DAW process, mapped by every plug-in instance in it.
    All integers are little-endian; every field is reached through LinkAtomic.h, never plainly.
    Layout: header at 0, 128 stem slots of 384 bytes at 40, 16 mix entries of 32 bytes at 49,192.
*/

static_assert (std::endian::native == std::endian::little, "The link file is little-endian");

/** Take state in the header. */
enum LinkTakeState : juce::int32
{
    linkTakeIdle = 0,
    linkTakeRecording = 1,
    linkTakeEnded = 2
};

/** Capture status of a stem slot. */
enum LinkSlotStatus : juce::int32
{
    linkSlotNone = 0,
    linkSlotArmed = 1,
    linkSlotRecording = 2,
    linkSlotDone = 3,
    linkSlotFailed = 4
};

/** A short UTF-8 text guarded by a sequence counter that is odd while a write is in progress. */
struct LinkText
{
    static constexpr size_t capacity = 96;
    static constexpr size_t numWords = capacity / 4;

    juce::uint32 sequence;
    juce::uint32 text[numWords]; // UTF-8 bytes, NUL-terminated, held as words so they copy atomically
};

struct LinkHeader
{
    static constexpr juce::uint32 expectedMagic = 0x564C4E4B; // "VLNK"
    static constexpr juce::uint32 expectedVersion = 4;

    juce::uint32 magic;
    juce::uint32 version;
    juce::int64 primaryHeartbeatMs;
    juce::int64 captureId;
    juce::int32 takeState;
    juce::uint32 busyWriterTurns; // the capture writers' turns of the whole process (BusyWriterLimit), any instance
    juce::int64 nextCaptureId;
};

/** One Lanecast instance's stem slot. */
struct LinkSlot
{
    juce::int64 ownerId;
    juce::int64 heartbeatMs;
    float peakLeft;
    float peakRight;
    juce::uint32 colour;
    juce::uint32 included;
    LinkText trackName;
    LinkText stemName;
    juce::int32 includeRequestCounter;
    juce::int32 includeRequestValue;
    juce::int32 renameRequestCounter;
    LinkText requestedName;
    juce::int64 captureId;
    juce::int32 status;
    juce::uint32 roomWaitMs; // low 32 bits of the wall-clock ms when the stem's audio thread last waited for FIFO room
    juce::int64 timelineStartSamples;
    juce::int64 samples;
    juce::int32 sampleRate;
    juce::uint32 droppedSamples; // frames the stem's capture lost, at most 2^32 - 1
};

/** One Mixvane instance's entry. */
struct LinkMixEntry
{
    juce::int64 instanceId;
    juce::int64 heartbeatMs;
    juce::int64 creationKey;
    juce::int64 linkedTrackKey;
};

struct LinkFile
{
    static constexpr int numSlots = 128;
    static constexpr int numMixEntries = 16;

    LinkHeader header;
    LinkSlot slots[numSlots];
    LinkMixEntry mixEntries[numMixEntries];
};

static_assert (sizeof (LinkText) == 100);
static_assert (sizeof (LinkHeader) == 40 && offsetof (LinkHeader, nextCaptureId) == 32);
static_assert (offsetof (LinkSlot, peakLeft) == 0x10 && offsetof (LinkSlot, trackName) == 0x20);
static_assert (offsetof (LinkSlot, stemName) == 0x84 && offsetof (LinkSlot, includeRequestCounter) == 0xE8);
static_assert (offsetof (LinkSlot, requestedName) == 0xF4 && offsetof (LinkSlot, captureId) == 0x158);
static_assert (offsetof (LinkSlot, timelineStartSamples) == 0x168 && offsetof (LinkSlot, sampleRate) == 0x178);
static_assert (sizeof (LinkSlot) == 384 && sizeof (LinkMixEntry) == 32);
static_assert (offsetof (LinkFile, slots) == 40 && offsetof (LinkFile, mixEntries) == 49192);
static_assert (sizeof (LinkFile) == 49704);
