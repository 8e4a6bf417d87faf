#include "tests/support/NamedAfterCase.h"
#include "tests/ui/CapturePanelRig.h"
#include "tests/ui/ReviewViewProbe.h"

#include <limits>

using State = Model::MixvaneState;

namespace
{
    struct PausedExportCase
    {
        const char* name;
        double pauseMs;     // the host makes no call for this long, six seconds into the export
        bool goesOn;        // then renders the other four seconds of the same export; else it never calls again
        double sentSeconds; // the bounce that automatic sending sent; 0 when it sent nothing
        const char* told;   // the sentence of the review and of the export log; empty when none
    };

    class PausedExport : public testing::TestWithParam<PausedExportCase>
    {
    protected:
        ~PausedExport() override
        {
            rig.panel.reset();
            rig.processor.reset();
        }

        /** Automatic sending on, the panel open on the linked track "Song", whose next version is v2; sends
            are kept instead of uploaded.
        */
        MixvanePanelProbe& openPanel()
        {
            rig.processor->autoSend = true;
            auto& panel = rig.openPanel();
            rig.linkTrack (panel, 2);
            panel.stopTimer();

            rig.controller().onSend = [this] (const Uploader::Request& request)
            {
                sent.push_back (request);
                sentSamples.push_back (rig.engine().getResult().samples);
            };

            return panel;
        }

        /** The next offline block of the export, where the host's timeline has got to; the clock moves first. */
        void render (double advanceMs = 1.0)
        {
            juce::AudioBuffer<float> buffer (2, CapturePanelRig::blockFrames);

            for (int channel = 0; channel < 2; ++channel)
                for (int frame = 0; frame < buffer.getNumSamples(); ++frame)
                    buffer.setSample (channel, frame, 0.5f * (float) std::sin ((double) (position + frame) * 0.05));

            rig.environment.clock.advance (advanceMs);
            rig.engine().process (buffer, true, true, (double) position / CapturePanelRig::sampleRate, position,
                                  std::numeric_limits<double>::quiet_NaN(), 0.0);
            position += buffer.getNumSamples();
        }

        void renderUntil (double seconds)
        {
            while (position < (juce::int64) (seconds * CapturePanelRig::sampleRate))
                render();
        }

        /** The host clears its offline flag: its export is over. */
        void endExport()
        {
            juce::AudioBuffer<float> buffer (2, CapturePanelRig::blockFrames);
            buffer.clear();
            rig.environment.clock.advance (1.0);
            rig.engine().process (buffer, false, false, -1.0, std::numeric_limits<juce::int64>::min(),
                                  std::numeric_limits<double>::quiet_NaN(), 0.0);
        }

        /** The controller's tick and the panel's poll; a capture that is stopping is let finish first. */
        void tick (MixvanePanelProbe& panel, double advanceMs = 200.0)
        {
            ASSERT_TRUE (MessagePump::runUntil ([this] { return rig.engine().getState() != CaptureEngine::stopping; }));
            rig.environment.clock.advance (advanceMs);
            rig.processor->link.heartbeat();
            rig.controller().timerCallback();
            panel.poll();
        }

        CapturePanelRig rig;
        juce::int64 position = 0;
        std::vector<Uploader::Request> sent;
        std::vector<juce::int64> sentSamples;
    };
} // namespace

TEST_P (PausedExport, ACutShortTakeIsNeverSentAndTheUserIsTold)
{
    const auto& row = GetParam();
    auto& panel = openPanel();
    tick (panel);
    ASSERT_TRUE (rig.engine().isAutoArmed());

    render();
    tick (panel, 0.0);
    renderUntil (6.0);

    auto paused = 0.0;

    for (; paused + 200.0 <= row.pauseMs; paused += 200.0)
        ASSERT_NO_FATAL_FAILURE (tick (panel));

    if (row.goesOn)
    {
        render (row.pauseMs - paused);
        renderUntil (10.0);
        endExport();
    }

    // Long enough for every wait of automatic sending to be over.
    for (int tickCount = 0; tickCount < 150; ++tickCount)
        ASSERT_NO_FATAL_FAILURE (tick (panel));

    const auto log = rig.exportLog();

    if (row.sentSeconds > 0.0)
    {
        ASSERT_EQ (sent.size(), 1u);
        EXPECT_EQ (sentSamples.front(), (juce::int64) (row.sentSeconds * CapturePanelRig::sampleRate));
        EXPECT_TRUE (log.contains ("sent automatically as v2")) << log;
    }
    else
    {
        EXPECT_TRUE (sent.empty()) << "a cut-short bounce was sent as the next version";
        EXPECT_FALSE (log.contains ("sent automatically as")) << log;
    }

    if (juce::String (row.told).isEmpty())
    {
        EXPECT_FALSE (log.contains ("paused")) << log;
        return;
    }

    EXPECT_TRUE (log.contains ("not sent automatically: " + juce::String (row.told))) << log;
    ASSERT_EQ (panel.getState(), State::review);
    EXPECT_EQ (ReviewViewProbe (panel.getReviewView()).getHint(), row.told);
    EXPECT_TRUE (ReviewViewProbe (panel.getReviewView()).isSendAllowed())
        << "the user may still send what was recorded";
}

INSTANTIATE_TEST_SUITE_P (
    MixvaneController, PausedExport,
    testing::Values (PausedExportCase { "PausedOneSecond", 1000.0, true, 10.0, "" },
                     PausedExportCase {
                         "PausedThreeSeconds", 3000.0, true, 0.0,
                         "The DAW paused for 3.0 s during the export and the recording stopped at 0:06: export again" },
                     PausedExportCase {
                         "PausedTenSeconds", 10000.0, true, 0.0,
                         "The DAW paused for 10.0 s during the export and the recording stopped at 0:06: export "
                         "again" },
                     PausedExportCase { "HostReallyStopped", 3000.0, false, 6.0, "" }),
    NamedAfterCase());
