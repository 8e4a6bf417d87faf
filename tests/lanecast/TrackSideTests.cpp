/*
 * Tests LanecastLink::TrackSide, the slot-owning side of the link, directly against a
 * MixSideStandIn on an isolated environment, with no processor in between. claimOrRefreshSlot
 * takes the lowest slot whose owner is zero or whose heartbeat is at least 5000 ms old, writes the
 * side's identity there and clears the earlier owner's capture id and peaks. Later calls restamp
 * the heartbeat, or move to another slot once a different owner shows up. Requests from the mix
 * side arrive as counters, and takeRequests reports only the changes made since the side claimed
 * the slot.
 */
#include "shared/link/LanecastLinkTrackSide.h"
#include "tests/lanecast/LanecastRig.h"
#include "tests/support/NamedAfterCase.h"
#include "tests/support/RunTogether.h"

#include <gtest/gtest.h>

using LinkAtomic::load;

namespace
{
    class TrackSideTest : public testing::Test
    {
    protected:
        // Fills an Identity for setIdentity; an included value of false is published as 0 in the
        // slot.
        LanecastLink::TrackSide::Identity makeIdentity (const juce::String& trackName, const juce::String& stemName,
                                                        juce::uint32 colour, bool included)
        {
            LanecastLink::TrackSide::Identity identity;
            identity.trackName = trackName;
            identity.stemName = stemName;
            identity.colour = colour;
            identity.included = included;
            return identity;
        }

        TestEnvironment environment;
        MixSideStandIn mix { environment };
    };

    // One boundary case for the claim: slot 0's owner id, how many ms before now it last beat, and
    // the slot the claim must end in.
    struct ClaimCase
    {
        const char* name;
        juce::int64 ownerId;
        juce::int64 heartbeatAge;
        int expectedSlot;
    };

    class TrackSideClaim : public TrackSideTest, public testing::WithParamInterface<ClaimCase>
    {
    };

    // Slot 0 belongs to another instance in each case; the claim takes it exactly when it is free or stale.
    TEST_P (TrackSideClaim, TakesTheLowestSlotThatIsFreeOrSilentForFiveSeconds)
    {
        const auto& testCase = GetParam();
        mix.occupy (0, testCase.ownerId, mix.now() - testCase.heartbeatAge);
        // Slot 0 gets a capture id and a peak so the assertions can prove that a claim clears
        // both.
        LinkAtomic::exchange (mix.slot (0).captureId, (juce::int64) 77);
        LinkAtomic::exchange (mix.slot (0).peakLeft, 0.5f);

        LanecastLink::TrackSide side (environment);
        side.setIdentity (makeIdentity ("Bass", "Low end", 0xff112233, false));
        EXPECT_EQ (side.getSlotIndex(), -1) << "nothing is claimed before the first tick";

        side.claimOrRefreshSlot();

        ASSERT_EQ (side.getSlotIndex(), testCase.expectedSlot);
        auto& slot = mix.slot (testCase.expectedSlot);
        EXPECT_EQ (load (slot.ownerId), side.getInstanceId());
        EXPECT_EQ (load (slot.heartbeatMs), mix.now());
        EXPECT_EQ (load (slot.peakLeft), 0.0f);
        EXPECT_EQ (load (slot.captureId), 0);
        EXPECT_EQ (LanecastLink::readText (slot.trackName), "Bass");
        EXPECT_EQ (LanecastLink::readText (slot.stemName), "Low end");
        EXPECT_EQ (load (slot.colour), 0xff112233u);
        EXPECT_EQ (load (slot.included), 0u);
    }

    // 5000 ms of silence counts as stale but 4999 ms does not, and a beat 60000 ms in the future
    // counts as live; those last two cases land in slot 1, the next free slot.
    INSTANTIATE_TEST_SUITE_P (Boundaries, TrackSideClaim,
                              testing::Values (ClaimCase { "free", 0, 0, 0 },
                                               ClaimCase { "silentFor5000ms", 99, 5000, 0 },
                                               ClaimCase { "silentFor4999ms", 99, 4999, 1 },
                                               ClaimCase { "beatInTheFuture", 99, -60000, 1 }),
                              NamedAfterCase());

    TEST_F (TrackSideTest, RefreshKeepsTheSlotAndBeats)
    {
        LanecastLink::TrackSide side (environment);
        side.claimOrRefreshSlot();
        // 4000 ms is within the 5000 ms limit, so the refresh stays in slot 0 and restamps its
        // heartbeat.
        environment.clock.advance (4000);
        side.claimOrRefreshSlot();

        EXPECT_EQ (side.getSlotIndex(), 0);
        EXPECT_EQ (load (mix.slot (0).heartbeatMs), mix.now());
    }

    TEST_F (TrackSideTest, RequestsMadeToAnEarlierOwnerAreNotApplied)
    {
        // Requests left in slot 0 before the claim, with the include counter moved to 7, must
        // count as already seen by the new owner.
        mix.requestInclude (0, false);
        LinkAtomic::exchange (mix.slot (0).includeRequestCounter, 7);
        mix.requestRename (0, "Old name");

        LanecastLink::TrackSide side (environment);
        side.claimOrRefreshSlot();
        ASSERT_EQ (side.getSlotIndex(), 0);

        auto requests = side.takeRequests();
        EXPECT_FALSE (requests.include.has_value());
        EXPECT_FALSE (requests.rename.has_value());

        // One include request and two renames between calls; the include counter goes from 7 to 8.
        mix.requestInclude (0, true);
        mix.requestRename (0, "Lead vocal");
        mix.requestRename (0, "Lead vox");
        EXPECT_EQ (load (mix.slot (0).includeRequestCounter), 8);

        requests = side.takeRequests();
        EXPECT_EQ (requests.include, std::optional<bool> (true));
        EXPECT_EQ (requests.rename, std::optional<juce::String> ("Lead vox")) << "requests between two ticks collapse";

        // A third call with no new requests returns neither value.
        requests = side.takeRequests();
        EXPECT_FALSE (requests.include.has_value() || requests.rename.has_value());
    }

    TEST_F (TrackSideTest, RequestCountersThatWrapStillCount)
    {
        // The counter sits at the int32 maximum when the slot is claimed. The next request wraps
        // it to the minimum, and takeRequests still sees a change.
        LinkAtomic::exchange (mix.slot (0).includeRequestCounter, std::numeric_limits<juce::int32>::max());
        LanecastLink::TrackSide side (environment);
        side.claimOrRefreshSlot();

        mix.requestInclude (0, false);
        EXPECT_EQ (side.takeRequests().include, std::optional<bool> (false));
    }

    TEST_F (TrackSideTest, AStolenSlotIsLeftToItsNewOwnerAndAnotherIsClaimed)
    {
        auto side = std::make_unique<LanecastLink::TrackSide> (environment);
        side->setIdentity (makeIdentity ("Drums", "Kit", 0xff00ff00, true));
        side->claimOrRefreshSlot();
        ASSERT_EQ (side->getSlotIndex(), 0);
        // The claim number is kept so the move to another slot can be shown to start a new claim.
        const auto firstClaim = side->getClaimNumber();

        // Our timer stalled for more than 5 seconds and another instance took the slot over.
        environment.clock.advance (6000);
        mix.occupy (0, 4242, mix.now());
        LanecastLink::writeText (mix.slot (0).stemName, "Theirs");

        // The refresh sees a foreign owner in slot 0, claims slot 1 and writes nothing into slot
        // 0.
        side->claimOrRefreshSlot();

        ASSERT_EQ (side->getSlotIndex(), 1);
        EXPECT_NE (side->getClaimNumber(), firstClaim);
        EXPECT_EQ (LanecastLink::readText (mix.slot (1).stemName), "Kit");
        EXPECT_EQ (load (mix.slot (0).heartbeatMs), mix.now()) << "the new owner's heartbeat is untouched";
        EXPECT_EQ (LanecastLink::readText (mix.slot (0).stemName), "Theirs");

        // Peaks go only to the slot the side owns now.
        side->raisePeaks (0.7f, 0.6f);
        EXPECT_EQ (load (mix.slot (0).peakLeft), 0.0f);
        EXPECT_EQ (load (mix.slot (1).peakLeft), 0.7f);

        // Destruction clears only slot 1's owner id.
        side.reset();
        EXPECT_EQ (load (mix.slot (0).ownerId), 4242);
        EXPECT_EQ (load (mix.slot (1).ownerId), 0) << "its own slot is freed at once";
        EXPECT_EQ (LanecastLink::readText (mix.slot (1).stemName), "Kit") << "freeing keeps the other fields";
    }

    TEST_F (TrackSideTest, TakingOverASilentOwnerRemembersTheTakesItMayStillWrite)
    {
        // Silent owner 99 in slot 0 holds capture 11, the header's running take is 22, and its
        // announced next id is 33.
        mix.occupy (0, 99, mix.now() - 6000);
        LinkAtomic::exchange (mix.slot (0).captureId, (juce::int64) 11);
        mix.startManualTake (22);
        mix.announce (33);

        LanecastLink::TrackSide side (environment);
        side.claimOrRefreshSlot();
        ASSERT_EQ (side.getSlotIndex(), 0);

        // Each of the three ids could still be written by owner 99 after the takeover; an
        // unrelated id and 0 cannot.
        for (const juce::int64 id : { 11, 22, 33 })
            EXPECT_TRUE (side.mayBeWrittenByPreviousOwner (id)) << id;

        EXPECT_FALSE (side.mayBeWrittenByPreviousOwner (44));
        EXPECT_FALSE (side.mayBeWrittenByPreviousOwner (0));

        // A slot freed by its owner's destruction has no writer left.
        LanecastLink::TrackSide other (environment);
        other.claimOrRefreshSlot();
        ASSERT_EQ (other.getSlotIndex(), 1);
        EXPECT_FALSE (other.mayBeWrittenByPreviousOwner (22));
    }

    TEST_F (TrackSideTest, WithEveryLiveSlotTakenItWaitsWithoutASlot)
    {
        for (int index = 0; index < LinkFile::numSlots; ++index)
            mix.occupy (index, 1000 + index, mix.now());

        LanecastLink::TrackSide side (environment);
        side.setIdentity (makeIdentity ("Extra", "Extra", 0, true));
        side.claimOrRefreshSlot();
        // Without a slot, peaks and a capture report touch none of the slots, as the loop checks
        // for every one of them.
        side.raisePeaks (1.0f, 1.0f);
        side.publishCapture (5, linkSlotDone, 0, 100, 48000);

        EXPECT_EQ (side.getSlotIndex(), -1);

        for (int index = 0; index < LinkFile::numSlots; ++index)
        {
            ASSERT_EQ (load (mix.slot (index).ownerId), 1000 + index);
            ASSERT_EQ (load (mix.slot (index).peakLeft), 0.0f);
            ASSERT_EQ (load (mix.slot (index).captureId), 0);
        }

        // Freeing slot 90 alone makes it the lowest slot that can be claimed.
        LinkAtomic::exchange (mix.slot (90).ownerId, (juce::int64) 0);
        side.claimOrRefreshSlot();
        EXPECT_EQ (side.getSlotIndex(), 90);
    }

    // 144 instances on 8 threads claim the 128 slots at once, every slot left by a silent owner: each round
    // ends with every slot owned by exactly one of them, showing its owner's names, and 16 without a slot.
    TEST_F (TrackSideTest, ConcurrentClaimsGiveEachSlotExactlyOneOwner)
    {
        // 144 − 128 = 16 sides must end without a slot in every round.
        constexpr int numSides = 144;
        constexpr int numThreads = 8;
        constexpr int numRounds = 20;

        for (int round = 0; round < numRounds; ++round)
        {
            // Each round restores stale owners so all slots can be claimed again; the previous
            // round's sides freed theirs when they were destroyed.
            for (int index = 0; index < LinkFile::numSlots; ++index)
                mix.occupy (index, 5000 + index, mix.now() - 6000);

            std::vector<std::unique_ptr<LanecastLink::TrackSide>> sides;
            std::vector<std::function<void()>> claims;

            for (int number = 0; number < numSides; ++number)
            {
                auto& side = *sides.emplace_back (std::make_unique<LanecastLink::TrackSide> (environment));
                const juce::String name (number);
                side.setIdentity (makeIdentity ("Track " + name, "Stem " + name, 0, true));
                // The lambda holds a reference to the side, which stays valid because sides stores
                // unique_ptrs.
                claims.push_back ([&side] { side.claimOrRefreshSlot(); });
            }

            runTogether (claims, numThreads);

            std::vector<int> claimants (LinkFile::numSlots, 0);
            int withoutSlot = 0;

            for (const auto& side : sides)
            {
                const auto index = side->getSlotIndex();

                if (index < 0)
                {
                    ++withoutSlot;
                    continue;
                }

                ++claimants[(size_t) index];
                const auto where = "round " + std::to_string (round) + ", slot " + std::to_string (index);
                // Each side must see its own id and stem name in the slot it believes it holds, so
                // no two claims interleaved their writes to one slot.
                EXPECT_EQ (load (mix.slot (index).ownerId), side->getInstanceId()) << where;
                EXPECT_EQ (LanecastLink::readText (mix.slot (index).stemName), side->getIdentity().stemName) << where;
            }

            for (int index = 0; index < LinkFile::numSlots; ++index)
                EXPECT_EQ (claimants[(size_t) index], 1) << "round " << round << ", slot " << index;

            EXPECT_EQ (withoutSlot, numSides - LinkFile::numSlots) << "round " << round;

            // Stops after the first failing round so that one fault is not reported 20 times.
            if (HasFailure())
                return;
        }
    }

    TEST_F (TrackSideTest, MixIsAliveWhileThePrimaryBeatsWithinFiveSeconds)
    {
        LanecastLink::TrackSide side (environment);
        EXPECT_FALSE (side.isMixAlive()) << "a header that never beat";

        mix.beat();
        // Alive 4999 ms after the beat and no longer alive at exactly 5000 ms.
        environment.clock.advance (4999);
        EXPECT_TRUE (side.isMixAlive());

        environment.clock.advance (1);
        EXPECT_FALSE (side.isMixAlive());

        LinkAtomic::exchange (mix.header().primaryHeartbeatMs, mix.now() + 60000);
        EXPECT_TRUE (side.isMixAlive()) << "a heartbeat in the future counts as live";
    }

    TEST_F (TrackSideTest, CaptureFieldsArePublishedInTheOwnedSlot)
    {
        LanecastLink::TrackSide side (environment);
        side.claimOrRefreshSlot();
        // A negative timeline start, -480, is published unchanged.
        side.publishCapture (0x1234, linkSlotDone, -480, 96000, 48000);

        auto& slot = mix.slot (0);
        EXPECT_EQ (load (slot.captureId), 0x1234);
        EXPECT_EQ (load (slot.status), (juce::int32) linkSlotDone);
        EXPECT_EQ (load (slot.timelineStartSamples), -480);
        EXPECT_EQ (load (slot.samples), 96000);
        EXPECT_EQ (load (slot.sampleRate), 48000);
    }

    TEST (TrackSideWithoutLink, AFileOfAnotherVersionLeavesEverythingUndone)
    {
        TestEnvironment environment;
        const auto linkFile = LanecastLink::getLinkFile (environment);
        ASSERT_TRUE (linkFile.getParentDirectory().createDirectory());

        // A header with the expected magic, but version 3 and a fresh heartbeat.
        LinkHeader header {};
        header.magic = LinkHeader::expectedMagic;
        header.version = 3;
        header.primaryHeartbeatMs = environment.clock.currentTimeMillis();
        ASSERT_TRUE (linkFile.replaceWithData (&header, sizeof (header)));

        LanecastLink::TrackSide side (environment);
        side.claimOrRefreshSlot();

        // The side keeps no view, so it claims nothing, reports the mix as gone even though the
        // header beats, reads an empty take, and raisePeaks runs without a slot.
        EXPECT_EQ (side.getView(), nullptr);
        EXPECT_EQ (side.getSlotIndex(), -1);
        EXPECT_FALSE (side.isMixAlive());
        EXPECT_EQ (side.readTake().captureId, 0);
        side.raisePeaks (1.0f, 1.0f);
    }
} // namespace
