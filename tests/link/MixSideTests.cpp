/*
 * Tests how mix-side instances share the link file: each claims one of its mix entries, the oldest
 * live one becomes primary, and stale heartbeats mark entries and the header as vacant. Each test
 * maps its own link file through a TestEnvironment whose clock moves only when a test advances it.
 * The helpers write foreign entries and slots straight into the mapped view to play other
 * instances, and the tests then build MixSide objects and check what they wrote. Construction
 * claims an entry, heartbeat() renews it or claims a new one, and destruction frees it and
 * releases the header if the instance was primary.
 */
#include "shared/link/LanecastLink.h"
#include "shared/link/LanecastLinkMixSide.h"
#include "shared/link/LinkAtomic.h"
#include "tests/support/NamedAfterCase.h"
#include "tests/support/RunTogether.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

using LinkAtomic::load;
using LinkAtomic::store;

namespace
{
    /** An isolated link file, with helpers that play the other instances of the process. */
    class MixSideTest : public testing::Test
    {
    protected:
        // The tests compare stored stamps with now() directly. That works because this clock
        // stands still between calls unless a test calls advance().
        juce::int64 now() const { return environment.clock.currentTimeMillis(); }

        // The mapped link file as every MixSide built on this environment sees it, so a write here
        // looks to them like one from another instance.
        LinkFile& view() { return *shared->getView(); }

        // Plays an instance of another process that holds a mix entry. heartbeatMs decides its
        // liveness: a heartbeat 5000 ms or more before now counts as vacant, one even 1 ms younger
        // as live.
        void putForeignEntry (int index, juce::int64 instanceId, juce::int64 creationKey, juce::int64 heartbeatMs)
        {
            auto& entry = view().mixEntries[index];
            store (entry.instanceId, instanceId);
            store (entry.creationKey, creationKey);
            store (entry.heartbeatMs, heartbeatMs);
        }

        // Fills a slot as a recording instance would. The non-zero ownerId marks it owned and the
        // current heartbeat makes it live. Colour and included depend on the index so each slot
        // can be told apart, e.g. slot 1 gets colour 0xff000001 and included 1.
        void putSlot (int index, const juce::String& trackName, const juce::String& stemName, juce::int64 captureId = 0)
        {
            auto& slot = view().slots[index];
            store (slot.ownerId, (juce::int64) (1000 + index));
            store (slot.heartbeatMs, now());
            LanecastLink::writeText (slot.trackName, trackName);
            LanecastLink::writeText (slot.stemName, stemName);
            store (slot.colour, 0xff000000u + (juce::uint32) index);
            store (slot.included, (juce::uint32) (index % 2));
            store (slot.captureId, captureId);
            store (slot.status, (juce::int32) linkSlotRecording);
        }

        // Declared before shared because members are initialised in declaration order, and shared
        // is built from the environment.
        TestEnvironment environment;
        std::shared_ptr<LanecastLink::Shared> shared = LanecastLink::Shared::get (environment);
    };

    // With an empty file, the instance takes entry 0, stamps its creation key with the current
    // time and, as primary, also stamps the header's primary heartbeat.
    TEST_F (MixSideTest, FirstInstanceClaimsEntryZeroBecomesPrimaryAndStampsTheHeader)
    {
        LanecastLink::MixSide mixSide (environment);

        ASSERT_EQ (mixSide.getEntryIndex(), 0);
        EXPECT_TRUE (mixSide.isPrimary());
        EXPECT_EQ (load (view().mixEntries[0].instanceId), mixSide.getInstanceId());
        EXPECT_EQ (load (view().mixEntries[0].creationKey), now());
        EXPECT_EQ (load (view().header.primaryHeartbeatMs), now());

        // Moving the clock first makes the renewed stamps differ from the construction stamps,
        // which proves that heartbeat() wrote both of them.
        environment.clock.advance (500);
        mixSide.heartbeat();

        EXPECT_EQ (load (view().mixEntries[0].heartbeatMs), now());
        EXPECT_EQ (load (view().header.primaryHeartbeatMs), now());
    }

    // age is how far the foreign heartbeat lies before now; live is whether that entry should
    // still count as held.
    struct LivenessCase
    {
        juce::int64 age;
        bool live;
    };

    class MixSideLiveness : public MixSideTest, public testing::WithParamInterface<LivenessCase>
    {
    };

    // An older instance in entry 0 keeps its entry and its primacy exactly while it is live.
    TEST_P (MixSideLiveness, ForeignEntryIsRespectedOnlyWhileLive)
    {
        // The foreign creation key lies 60 s back, so that instance is older and keeps primacy as
        // long as it is live.
        putForeignEntry (0, 99, now() - 60000, now() - GetParam().age);

        LanecastLink::MixSide mixSide (environment);

        // At age 4999 ours moves on to entry 1 and defers. At 5000 ours takes over entry 0 and
        // becomes primary. A heartbeat 3000 ms in the future (age -3000) still counts as live.
        EXPECT_EQ (mixSide.getEntryIndex(), GetParam().live ? 1 : 0);
        EXPECT_EQ (mixSide.isPrimary(), ! GetParam().live);
    }

    INSTANTIATE_TEST_SUITE_P (Ages, MixSideLiveness,
                              testing::Values (LivenessCase { 4999, true }, LivenessCase { 5000, false },
                                               LivenessCase { 0, true }, LivenessCase { -3000, true },
                                               LivenessCase { 3600000, false }));

    // The keys and ids of two instances, and whether the first of them should come first.
    struct PrecedenceCase
    {
        juce::int64 otherCreationKey, otherId, ownCreationKey, ownId;
        bool otherWins;
    };

    // The other instance comes first when its creation key is smaller, compared as signed values.
    // On equal keys, the smaller id compared as uint64 wins.
    TEST (LinkPrecedence, OlderWinsAndTiesGoToTheSmallerUnsignedId)
    {
        // As unsigned this is 2^63: larger than every non-negative id, smaller than -1, which is
        // all ones.
        constexpr auto topBit = std::numeric_limits<juce::int64>::min();

        // Tracing the cases: -5 against 3 wins on the signed key even though id 9 is larger than
        // 1. topBit against 7 loses because 2^63 > 7. -1 against topBit loses because 2^64-1 >
        // 2^63.
        for (const auto& c :
             { PrecedenceCase { 10, 5, 20, 1, true }, PrecedenceCase { 20, 1, 10, 5, false },
               PrecedenceCase { -5, 9, 3, 1, true }, PrecedenceCase { 10, 1, 10, 2, true },
               PrecedenceCase { 10, 2, 10, 1, false }, PrecedenceCase { 10, topBit, 10, 7, false },
               PrecedenceCase { 10, 7, 10, topBit, true }, PrecedenceCase { 10, -1, 10, topBit, false } })
        {
            EXPECT_EQ (LanecastLink::hasPrecedence (c.otherCreationKey, c.otherId, c.ownCreationKey, c.ownId),
                       c.otherWins)
                << c.otherCreationKey << " " << c.otherId << " vs " << c.ownCreationKey << " " << c.ownId;
        }
    }

    // Built without moving the clock, both instances get equal creation keys, so only the unsigned
    // id tie-break can separate them into exactly one primary.
    TEST_F (MixSideTest, InstancesBuiltInTheSameMillisecondLeaveExactlyOnePrimary)
    {
        LanecastLink::MixSide first (environment), second (environment);

        ASSERT_EQ (first.getCreationKey(), second.getCreationKey());
        EXPECT_NE (first.isPrimary(), second.isPrimary());

        const auto firstIsSmaller = (juce::uint64) first.getInstanceId() < (juce::uint64) second.getInstanceId();
        EXPECT_EQ (first.isPrimary(), firstIsSmaller);
    }

    TEST_F (MixSideTest, NextOldestTakesOverWhenThePrimaryGoes)
    {
        // The older instance sits behind a unique_ptr so that it can be destroyed in the middle of
        // the test. The 10 ms step makes it strictly older, so the creation key alone decides.
        auto older = std::make_unique<LanecastLink::MixSide> (environment);
        environment.clock.advance (10);
        LanecastLink::MixSide younger (environment);

        EXPECT_FALSE (younger.isPrimary());

        // Destroying the primary zeroes the header's primary heartbeat and its entry's instanceId.
        // The younger instance then answers primary before it has beaten once. Its next heartbeat
        // stamps the header.
        older.reset();

        EXPECT_EQ (load (view().header.primaryHeartbeatMs), 0);
        EXPECT_EQ (load (view().mixEntries[0].instanceId), 0);
        EXPECT_TRUE (younger.isPrimary());

        younger.heartbeat();
        EXPECT_EQ (load (view().header.primaryHeartbeatMs), now());
    }

    // Sixteen instances fill every mix entry. The next one gets index -1 and is not primary. Once
    // entry 6 is freed, a single heartbeat lets it claim that entry.
    TEST_F (MixSideTest, SeventeenthInstanceWaitsForAFreeEntry)
    {
        std::vector<std::unique_ptr<LanecastLink::MixSide>> instances;

        for (int i = 0; i < 16; ++i)
            instances.push_back (std::make_unique<LanecastLink::MixSide> (environment));

        LanecastLink::MixSide extra (environment);
        EXPECT_EQ (extra.getEntryIndex(), -1);
        EXPECT_FALSE (extra.isPrimary());

        instances[6].reset();
        extra.heartbeat();

        EXPECT_EQ (extra.getEntryIndex(), 6);
    }

    // A message thread that stalled past the liveness limit finds its entry taken, and must not count it.
    TEST_F (MixSideTest, EntryTakenOverDuringAStallIsNoticedAndReplaced)
    {
        // 6000 ms pass without a heartbeat from the first instance. That is past the 5000 ms
        // limit, so the newcomer finds entry 0 vacant and takes it along with primacy.
        auto stalled = std::make_unique<LanecastLink::MixSide> (environment);
        environment.clock.advance (6000);
        LanecastLink::MixSide newcomer (environment);

        ASSERT_EQ (newcomer.getEntryIndex(), 0);
        EXPECT_TRUE (newcomer.isPrimary());
        EXPECT_FALSE (stalled->isPrimary());

        // The stalled instance sees another id in entry 0 and claims a free entry, here 1, instead
        // of writing over the newcomer.
        stalled->heartbeat();

        EXPECT_EQ (stalled->getEntryIndex(), 1);
        EXPECT_EQ (load (view().mixEntries[0].instanceId), newcomer.getInstanceId());
        EXPECT_NE (stalled->isPrimary(), newcomer.isPrimary());

        // Because the stalled instance no longer holds entry 0, destroying it must leave the
        // newcomer's id there.
        stalled.reset();
        EXPECT_EQ (load (view().mixEntries[0].instanceId), newcomer.getInstanceId());
    }

    // 24 instances on 8 threads claim the 16 entries at once, every entry left by a silent owner: each round
    // ends with every entry owned by exactly one of them, carrying its owner's keys, and 8 without an entry.
    TEST_F (MixSideTest, ConcurrentClaimsGiveEachEntryExactlyOneOwner)
    {
        // 24 instances on 16 entries leave 8 without an entry in each round.
        constexpr int numSides = 24;
        constexpr int numThreads = 8;
        constexpr int numRounds = 20;

        for (int round = 0; round < numRounds; ++round)
        {
            // Held by live instances while ours are built, so that none of ours claims before the race.
            for (int index = 0; index < LinkFile::numMixEntries; ++index)
                putForeignEntry (index, 7000 + index, now(), now());

            // The instances are held by unique_ptr, so the references captured by the heartbeat
            // lambdas stay valid while the vector grows.
            std::vector<std::unique_ptr<LanecastLink::MixSide>> sides;
            std::vector<std::function<void()>> heartbeats;

            for (int number = 0; number < numSides; ++number)
            {
                auto& side = *sides.emplace_back (std::make_unique<LanecastLink::MixSide> (environment));
                // A distinct track key per instance lets each entry's stored key be traced to
                // whoever claimed it.
                side.setLinkedTrackKey (100 + number);
                heartbeats.push_back ([&side] { side.heartbeat(); });
            }

            // Aged by 6000 ms after construction, every foreign entry is now stale, so all 16 are
            // open to the heartbeats that race next.
            for (int index = 0; index < LinkFile::numMixEntries; ++index)
                store (view().mixEntries[index].heartbeatMs, now() - 6000);

            runTogether (heartbeats, numThreads);

            std::vector<int> claimants (LinkFile::numMixEntries, 0);
            int withoutEntry = 0;

            for (const auto& side : sides)
            {
                const auto index = side->getEntryIndex();

                if (index < 0)
                {
                    ++withoutEntry;
                    continue;
                }

                // Counts the claimants per entry; any count other than 1 is a double or a missing
                // claim.
                ++claimants[(size_t) index];
                auto& entry = view().mixEntries[index];
                const auto where = "round " + std::to_string (round) + ", entry " + std::to_string (index);
                // All three keys must belong to the same instance. A claim partly overwritten by a
                // rival would mix the keys of two instances.
                EXPECT_EQ (load (entry.instanceId), side->getInstanceId()) << where;
                EXPECT_EQ (load (entry.linkedTrackKey), side->getLinkedTrackKey()) << where;
                EXPECT_EQ (load (entry.creationKey), side->getCreationKey()) << where;
            }

            for (int index = 0; index < LinkFile::numMixEntries; ++index)
                EXPECT_EQ (claimants[(size_t) index], 1) << "round " << round << ", entry " << index;

            EXPECT_EQ (withoutEntry, numSides - LinkFile::numMixEntries) << "round " << round;

            // Stops after the first failing round so that one fault is not reported 20 times.
            if (HasFailure())
                return;
        }
    }

    // A negative otherCreationOffset makes the other instance older than ours. An
    // otherHeartbeatAge of 5000 makes it silent.
    struct TrackPrecedenceCase
    {
        const char* name;
        juce::int64 otherTrackKey;
        juce::int64 otherCreationOffset; // from our creation key
        juce::int64 otherHeartbeatAge;
        juce::int64 ownTrackKey;
        bool otherHasPrecedence;
    };

    class MixSideTrackPrecedence : public MixSideTest, public testing::WithParamInterface<TrackPrecedenceCase>
    {
    };

    // Only a live, older instance linked to the same track comes first; without a track nobody does.
    TEST_P (MixSideTrackPrecedence, IsAskedOfTheLiveEntriesOnTheSameTrack)
    {
        // Ours holds entry 0 and the foreign instance is placed in entry 5, so the check must scan
        // beyond its own entry.
        LanecastLink::MixSide mixSide (environment);
        ASSERT_EQ (mixSide.getEntryIndex(), 0);
        mixSide.setLinkedTrackKey (GetParam().ownTrackKey);

        const auto& other = GetParam();
        putForeignEntry (5, 99, mixSide.getCreationKey() + other.otherCreationOffset, now() - other.otherHeartbeatAge);
        store (view().mixEntries[5].linkedTrackKey, other.otherTrackKey);

        EXPECT_EQ (mixSide.anotherInstanceHasPrecedenceOnTrack(), other.otherHasPrecedence);
    }

    // In noTrackOfOurs a track key of 0 means no linked track. An older, live instance with key 0
    // then still does not come first.
    INSTANTIATE_TEST_SUITE_P (Cases, MixSideTrackPrecedence,
                              testing::Values (TrackPrecedenceCase { "olderOnTheSameTrack", 42, -1, 0, 42, true },
                                               TrackPrecedenceCase { "olderOnAnotherTrack", 43, -1, 0, 42, false },
                                               TrackPrecedenceCase { "youngerOnTheSameTrack", 42, 1, 0, 42, false },
                                               TrackPrecedenceCase { "olderButSilent", 42, -1, 5000, 42, false },
                                               TrackPrecedenceCase { "olderAndStillLive", 42, -1, 4999, 42, true },
                                               TrackPrecedenceCase { "noTrackOfOurs", 0, -1, 0, 0, false }),
                              NamedAfterCase());

    TEST_F (MixSideTest, AnInstanceWithoutAnEntryYieldsToNobodyOnItsTrack)
    {
        // Every entry is held by a live instance 10 ms older than ours, and entry 3 even shares
        // track 42, yet an instance without an entry answers false.
        for (int index = 0; index < LinkFile::numMixEntries; ++index)
            putForeignEntry (index, 7000 + index, now() - 10, now());

        store (view().mixEntries[3].linkedTrackKey, (juce::int64) 42);
        LanecastLink::MixSide extra (environment);
        extra.setLinkedTrackKey (42);

        ASSERT_EQ (extra.getEntryIndex(), -1);
        EXPECT_FALSE (extra.anotherInstanceHasPrecedenceOnTrack());
    }

    struct HeaderResetCase
    {
        const char* name;
        // name labels the case; reset says whether the take state and next capture id should be
        // cleared.
        juce::int64 heartbeatAge; // a negative age stands for a zero heartbeat
        bool reset;
    };

    class MixSideHeaderReset : public MixSideTest, public testing::WithParamInterface<HeaderResetCase>
    {
    };

    // A new instance that finds the primary heartbeat zero or at least 5000 ms old sets the take
    // state to idle and clears nextCaptureId. It leaves captureId as it is. At 4999 ms the header
    // stays untouched.
    TEST_P (MixSideHeaderReset, TakeOfAVanishedPrimaryIsResetButTheCaptureIdStays)
    {
        auto& header = view().header;
        store (header.primaryHeartbeatMs, GetParam().heartbeatAge < 0 ? 0 : now() - GetParam().heartbeatAge);
        store (header.takeState, (juce::int32) linkTakeRecording);
        store (header.nextCaptureId, (juce::int64) 1234);
        store (header.captureId, (juce::int64) 5678);
        // Its entry is 6000 ms stale, so ours takes entry 0 and becomes primary, the role that may
        // reset the header.
        putForeignEntry (0, 99, now() - 60000, now() - 6000); // the vanished primary's stale entry

        LanecastLink::MixSide mixSide (environment);

        EXPECT_EQ (load (header.takeState), GetParam().reset ? linkTakeIdle : linkTakeRecording);
        EXPECT_EQ (load (header.nextCaptureId), GetParam().reset ? 0 : 1234);
        EXPECT_EQ (load (header.captureId), 5678);
    }

    INSTANTIATE_TEST_SUITE_P (Values, MixSideHeaderReset,
                              testing::Values (HeaderResetCase { "neverBeaten", -1, true },
                                               HeaderResetCase { "silentFor5000", 5000, true },
                                               HeaderResetCase { "silentFor4999", 4999, false }),
                              NamedAfterCase());

    // ownTake says whether the instance's capture id matches the header's; armed is the instance's
    // armed flag.
    struct ReleaseCase
    {
        const char* name;
        bool ownTake;
        bool armed;
    };

    class MixSideRelease : public MixSideTest, public testing::WithParamInterface<ReleaseCase>
    {
    };

    // In both cases the primary's destruction zeroes the header's primary heartbeat and its
    // entry's instanceId, but leaves linkedTrackKey. It marks the take ended only when its
    // currentCaptureId equals the header's captureId (41). It clears nextCaptureId only when
    // armed.
    TEST_P (MixSideRelease, PrimaryEndsOnlyItsOwnTakeWithdrawsItsAnnouncementAndFreesItsEntry)
    {
        auto& header = view().header;
        auto mixSide = std::make_unique<LanecastLink::MixSide> (environment);
        store (header.captureId, (juce::int64) 41);
        store (header.takeState, (juce::int32) linkTakeRecording);
        store (header.nextCaptureId, (juce::int64) 99);
        // 40 differs from the header's 41, which makes the header's take someone else's.
        mixSide->currentCaptureId = GetParam().ownTake ? 41 : 40;
        mixSide->armed = GetParam().armed;
        mixSide->setLinkedTrackKey (555);

        mixSide.reset();

        EXPECT_EQ (load (header.takeState), GetParam().ownTake ? linkTakeEnded : linkTakeRecording);
        EXPECT_EQ (load (header.nextCaptureId), GetParam().armed ? 0 : 99);
        EXPECT_EQ (load (header.primaryHeartbeatMs), 0);
        EXPECT_EQ (load (view().mixEntries[0].instanceId), 0);
        EXPECT_EQ (load (view().mixEntries[0].linkedTrackKey), 555);
    }

    INSTANTIATE_TEST_SUITE_P (Values, MixSideRelease,
                              testing::Values (ReleaseCase { "ownArmedTake", true, true },
                                               ReleaseCase { "foreignTake", false, false }),
                              NamedAfterCase());

    // Calls from the secondary leave nextCaptureId at 0 and the take idle. Each call from the
    // primary announces a new non-zero id, and its endTake sets the state to ended.
    TEST_F (MixSideTest, OnlyThePrimaryAnnouncesAndEndsTakes)
    {
        LanecastLink::MixSide primary (environment);
        // The 1 ms step makes the first instance strictly older, so primacy does not rest on the
        // id tie-break.
        environment.clock.advance (1);
        LanecastLink::MixSide secondary (environment);
        auto& header = view().header;

        secondary.renewNextCaptureId();
        secondary.endTake();
        EXPECT_EQ (load (header.nextCaptureId), 0);
        EXPECT_EQ (load (header.takeState), linkTakeIdle);

        primary.renewNextCaptureId();
        const auto announced = load (header.nextCaptureId);
        primary.renewNextCaptureId();
        primary.endTake();

        EXPECT_NE (announced, 0);
        EXPECT_NE (load (header.nextCaptureId), announced);
        EXPECT_EQ (load (header.takeState), linkTakeEnded);
    }

    TEST_F (MixSideTest, LinkedTrackKeyReachesTheEntryNowAndOnLaterClaims)
    {
        // The blocker takes entry 0, which puts mixSide in entry 1.
        LanecastLink::MixSide extraBlocker (environment);
        LanecastLink::MixSide mixSide (environment);

        mixSide.setLinkedTrackKey (-77);
        EXPECT_EQ (load (view().mixEntries[1].linkedTrackKey), -77);

        // Zeroing the instanceId frees entry 1 behind mixSide's back. The heartbeat then claims
        // some entry and must write the remembered key -77 there too.
        store (view().mixEntries[1].instanceId, (juce::int64) 0); // lost, e.g. freed by a confused peer
        mixSide.heartbeat();

        ASSERT_GE (mixSide.getEntryIndex(), 0);
        EXPECT_EQ (load (view().mixEntries[mixSide.getEntryIndex()].linkedTrackKey), -77);
    }

    // Slot 5 is dropped because its heartbeat is exactly 5000 ms old, and slot 6 because its owner
    // is 0. The expected order b, Bass, D, Track 2, Track 10 implies a case-insensitive natural
    // comparison in which a slot without a track name sorts by its stem name.
    TEST_F (MixSideTest, LiveSlotsAreSortedNaturallyAndTheirPeaksAreTakenOnce)
    {
        putSlot (0, "Track 10", "a");
        putSlot (1, "Track 2", "b");
        putSlot (2, {}, "Bass");
        putSlot (3, "b", "c");
        putSlot (4, "D", "d");
        putSlot (5, "Dead", "e");
        store (view().slots[5].heartbeatMs, now() - 5000);
        putSlot (6, "Freed", "f");
        store (view().slots[6].ownerId, (juce::int64) 0);
        // Peaks are raised only on slot 1. The second listing reads them as 0, so each listing
        // takes the peaks and resets them.
        LinkAtomic::raisePeak (view().slots[1].peakLeft, 0.25f);
        LinkAtomic::raisePeak (view().slots[1].peakRight, 0.75f);

        LanecastLink::MixSide mixSide (environment);
        const auto slots = mixSide.listLiveSlots();

        std::vector<int> order;
        for (const auto& slot : slots)
            order.push_back (slot.slot);

        EXPECT_EQ (order, (std::vector<int> { 3, 2, 4, 1, 0 }));
        // By the order above, slots[3] is slot 1.
        ASSERT_EQ (slots.size(), 5u);
        EXPECT_EQ (slots[3].trackName, "Track 2");
        EXPECT_EQ (slots[3].stemName, "b");
        EXPECT_EQ (slots[3].colour, 0xff000001u);
        EXPECT_TRUE (slots[3].included);
        EXPECT_FLOAT_EQ (slots[3].peakLeft, 0.25f);
        EXPECT_FLOAT_EQ (slots[3].peakRight, 0.75f);

        // A peak raised after the first listing shows up in the next one, here on slot 0, which
        // sits at position 4.
        LinkAtomic::raisePeak (view().slots[0].peakLeft, 0.5f);
        const auto again = mixSide.listLiveSlots();

        EXPECT_FLOAT_EQ (again[3].peakLeft, 0.0f);
        EXPECT_FLOAT_EQ (again[3].peakRight, 0.0f);
        EXPECT_FLOAT_EQ (again[4].peakLeft, 0.5f);
    }

    // For capture 42, slot 4 is dropped as 9000 ms stale, slot 2 belongs to capture 41, and slot 3
    // has capture 0. Natural sorting by stem name puts Vocal 9 before Vocal 10.
    TEST_F (MixSideTest, TakeSlotsAreTheLiveSlotsOfThatCaptureSortedByStemName)
    {
        putSlot (0, "x", "Vocal 10", 42);
        putSlot (1, "x", "Vocal 9", 42);
        putSlot (2, "x", "Other take", 41);
        putSlot (3, "x", "Not recorded yet", 0);
        putSlot (4, "x", "Gone", 42);
        store (view().slots[4].heartbeatMs, now() - 9000);
        store (view().slots[0].status, (juce::int32) linkSlotDone);
        store (view().slots[0].timelineStartSamples, (juce::int64) 96000);
        store (view().slots[0].samples, (juce::int64) 480000);
        store (view().slots[0].sampleRate, 48000);

        LanecastLink::MixSide mixSide (environment);

        // Capture id 0 returns nothing, even though slot 3 carries it.
        EXPECT_TRUE (mixSide.listTakeSlots (0).empty());

        const auto slots = mixSide.listTakeSlots (42);
        ASSERT_EQ (slots.size(), 2u);
        EXPECT_EQ (slots[0].slot, 1);
        EXPECT_EQ (slots[0].status, linkSlotRecording);
        EXPECT_EQ (slots[1].slot, 0);
        EXPECT_EQ (slots[1].stemName, "Vocal 10");
        EXPECT_EQ (slots[1].status, linkSlotDone);
        EXPECT_EQ (slots[1].timelineStartSamples, 96000);
        EXPECT_EQ (slots[1].samples, 480000);
        EXPECT_EQ (slots[1].sampleRate, 48000);
    }

    // A file stands where the link folder belongs, so no view is mapped. Every call leaves nothing
    // behind, yet the linked track key is still remembered locally.
    TEST (MixSideWithoutLink, EveryOperationIsANoOp)
    {
        // A file where the link folder belongs: no link file can be made there.
        TestEnvironment environment;
        ASSERT_TRUE (environment.folders.getLinkFolder().replaceWithText ("not a folder"));

        LanecastLink::MixSide mixSide (environment);
        mixSide.heartbeat();
        mixSide.renewNextCaptureId();
        mixSide.endTake();
        mixSide.setLinkedTrackKey (5);

        EXPECT_EQ (mixSide.getView(), nullptr);
        EXPECT_EQ (mixSide.getEntryIndex(), -1);
        EXPECT_FALSE (mixSide.isPrimary());
        EXPECT_TRUE (mixSide.listLiveSlots().empty());
        EXPECT_TRUE (mixSide.listTakeSlots (1).empty());
        EXPECT_EQ (mixSide.getLinkedTrackKey(), 5);
    }
} // namespace
