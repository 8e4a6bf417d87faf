#include "mixvane/service/SessionStore.h"
#include "mixvane/ui/CaptureTexts.h"
#include "platform/CredentialStore.h"
#include "tests/host/EndToEndSession.h"
#include "tests/host/ScreenInput.h"
#include "tests/support/FakeVelmoraAccount.h"
#include "tests/ui/EditorRig.h"
#include "tests/ui/MixvanePanelProbe.h"
#include "tests/ui/ReviewViewProbe.h"

#include <gtest/gtest.h>

namespace
{
    using namespace EndToEnd;
    using Editor = AudioPluginAudioProcessorEditor;

    constexpr int pageTimeoutMs = 20000;

    /** The account behind both services: one artist, one project, two tracks. */
    void fillAccount (FakeVelmoraAccount& account)
    {
        account.serviceTime = juce::Time::currentTimeMillis();
        account.addArtist ({ "a1", "The Lanterns" });
        account.addProject (FakeVelmoraAccount::nightDrive());
    }

    /** A place in the editor and what the editor paints there. */
    struct Target
    {
        juce::Rectangle<int> area;
        juce::Image look;
    };

    Target targetOf (Editor& editor, juce::Component& component, juce::Rectangle<int> area)
    {
        return { editor.getLocalArea (&component, area), component.createComponentSnapshot (area, true, 1.0f) };
    }

    Target targetOf (Editor& editor, juce::Component& component)
    {
        return targetOf (editor, component, component.getLocalBounds());
    }

    /** Whether the screen shows the look, allowing a few pixels of difference where the look is opaque. */
    bool screenShows (juce::Point<int> editorOrigin, const Target& target)
    {
        const auto onScreen = ScreenInput::grab (target.area + editorOrigin);

        if (! onScreen.isValid() || onScreen.getBounds() != target.look.getBounds())
            return false;

        int compared = 0, differing = 0;

        for (int y = 0; y < onScreen.getHeight(); ++y)
            for (int x = 0; x < onScreen.getWidth(); ++x)
            {
                const auto expected = target.look.getPixelAt (x, y);

                if (expected.getAlpha() < 255)
                    continue;

                const auto seen = onScreen.getPixelAt (x, y);
                const auto distance = std::abs (expected.getRed() - seen.getRed()) +
                                      std::abs (expected.getGreen() - seen.getGreen()) +
                                      std::abs (expected.getBlue() - seen.getBlue());
                ++compared;

                if (distance > 48)
                    ++differing;
            }

        return compared > 0 && differing * 50 <= compared;
    }

    /** The mix signal's largest magnitude over a range of frames, as the review shows it. */
    juce::String peakText (juce::int64 firstFrame, int frames)
    {
        float peak = 0.0f;

        for (juce::int64 frame = firstFrame; frame < firstFrame + frames; ++frame)
            for (int channel = 0; channel < 2; ++channel)
                peak = juce::jmax (peak, std::abs (TestSignal::sampleAt (frame, channel + mixSignal)));

        return CaptureTexts::formatPeak (peak);
    }

    /** The Mixvane editor built in this process from the same code, on a fake service that holds the same
        account. It walks the road first and says where each control of the bundle's window is and what
        the window must show there.
    */
    struct TwinEditor
    {
        testing::AssertionResult walkToTheLinkedTrack()
        {
            fillAccount (*account);
            auto& editor = rig.open();
            auto& login = editor.getLoginView();

            if (! rig.claimShownCode (*account, pageTimeoutMs))
                return testing::AssertionFailure() << "the twin asked for no confirmation";

            confirm = targetOf (editor, login.getConfirmButton());
            login.getConfirmButton().triggerClick();

            auto& grid = editor.getProjectPicker().getGrid();

            if (! MessagePump::runUntil ([&] { return grid.getCellCount() == 2; }, pageTimeoutMs))
                return testing::AssertionFailure() << "the twin listed no projects";

            project = targetOf (editor, grid, grid.cardBounds (1));
            pageGap = gapBelow (editor, editor.getHeader());
            grid.clickCell (1);

            auto& list = editor.getTrackPicker().getList();

            if (! MessagePump::runUntil ([&] { return list.tracks.size() == 2; }, pageTimeoutMs))
                return testing::AssertionFailure() << "the twin listed no tracks";

            track = targetOf (editor, list, { 0, list.rowHeight, list.getWidth(), list.rowHeight });
            list.onTrackClicked (1);

            if (editor.getPage() != Editor::mainPage)
                return testing::AssertionFailure() << "the twin did not link the track";

            MixvanePanelProbe panel (editor.getCapturePanel());
            arm = targetOf (editor, panel.getArmButton());
            cardGap = gapBelow (editor, editor.getTrackCard());
            autoSend = targetOf (editor, panel.getAutoSendSwitch());

            // Review and outcome take the whole width that the side panel shares while idle.
            wholeWidth = panel.getBounds().getUnion (editor.getSidePanel().getBounds());
            panel.setBounds (wholeWidth);

            auto& review = panel.getReviewView();
            review.setSaveStemsVisible (true);
            preview = targetOf (editor, ReviewViewProbe (review).getPreviewButton());
            notes = targetOf (editor, review.getNotesEditor());
            send = targetOf (editor, review.getSendButton());
            discard = targetOf (editor, ReviewViewProbe (review).getDiscardButton());

            auto& result = panel.getResultView();
            result.setButtons ("Done", {}, {});
            done = targetOf (editor, result.getButton (0));
            return testing::AssertionSuccess();
        }

        /** The Duration and Peak cells of the review of a take of the mix signal. */
        std::vector<Target> reviewCells (juce::int64 firstFrame, int frames)
        {
            MixvanePanelProbe panel (rig.editor->getCapturePanel());
            panel.setBounds (wholeWidth);
            auto& review = panel.getReviewView();
            review.setInfo (CaptureTexts::formatDuration (frames / sampleRate), peakText (firstFrame, frames),
                            CaptureTexts::formatSampleFormat (sampleRate, 24), "v8");

            std::vector<Target> cells;

            for (const auto index : { 0, 2 })
                cells.push_back (targetOf (*rig.editor, review,
                                           ReviewViewProbe (review).getCells()[(size_t) index].bounds.toNearestInt()));

            return cells;
        }

        /** A blank part of the page: the middle of the gap below a view, where the editor shows only its
            background.
        */
        static Target gapBelow (Editor& editor, juce::Component& view)
        {
            return targetOf (editor, editor, { editor.getWidth() / 2 - 2, view.getBottom() + 6, 4, 4 });
        }

        EditorRig rig;
        std::shared_ptr<FakeVelmoraAccount> account = FakeVelmoraAccount::attachTo (rig.service);
        Target confirm, project, track, arm, autoSend, preview, notes, send, discard, done;
        Target pageGap, cardGap; // blank parts of the projects page and of the linked track's page
        juce::Rectangle<int> wholeWidth;
    };

    /** The Mixvane bundle on the master, signed out, with three Lanecast bundles on the tracks; the user
        works in the bundle's own window through the X server's pointer and keyboard.
    */
    class CapturePanelWindowRoad : public EndToEndSession
    {
    protected:
        void SetUp() override
        {
            EndToEndSession::SetUp();

            FakeVelmoraService::Options options;
            options.port = VELMORA_TEST_SERVICE_PORT;
            startService (options);
            account = FakeVelmoraAccount::attachTo (*service);
            fillAccount (*account);

            for (const auto* call :
                 { "/functions/pluginLinkStart", "/functions/pluginLinkStatus", "/functions/pluginLinkConfirm",
                   "/functions/pluginListProjects", "/functions/pluginListTracks", "/functions/pluginListComments" })
                callsBesideTheUpload.add (call);

            mixvane = host.load (juce::File (VELMORA_MIXVANE_BUNDLE), sampleRate, blockSize);
            ASSERT_NE (mixvane, nullptr) << host.getError();
            mix = mixvane.get();
            loadTracks();

            ASSERT_TRUE (twin.walkToTheLinkedTrack());
            window = std::make_unique<HostWindow> (*mixvane);
            ASSERT_NE (window->editor, nullptr);
            // The window attaches at the minimum size and takes the twin's size right after.
            ASSERT_TRUE (MessagePump::runUntil (
                [&] { return window->editor->getLocalBounds() == twin.rig.editor->getLocalBounds(); }))
                << window->editor->getWidth() << " x " << window->editor->getHeight();
            screen.park();
        }

        void TearDown() override
        {
            window.reset();
            EndToEndSession::TearDown();
            mixvane.reset();
            MessagePump::run (20);
            SessionStore (CredentialStore::system(), cloudProjectId).clearSession();
        }

        testing::AssertionResult waitUntilShown (const Target& target, const char* what)
        {
            if (MessagePump::runUntil ([&] { return screenShows (origin(), target); }, pageTimeoutMs))
                return testing::AssertionSuccess();

            return testing::AssertionFailure() << "the window never showed " << what << ": " << describeSession();
        }

        void click (const Target& target) { screen.click (origin() + target.area.getCentre()); }

        juce::Point<int> origin() const { return window->getEditorScreenBounds().getPosition(); }

        /** Presses Arm and waits until every track has aimed its engine at the announced take. */
        testing::AssertionResult armThroughTheWindow()
        {
            click (twin.arm);
            const auto& header = link->getView()->header;
            const auto armed = MessagePump::runUntil (
                [&]
                {
                    const auto take = LinkAtomic::load (header.captureId);
                    return take != 0 && LinkAtomic::load (header.takeState) == linkTakeRecording &&
                           countSlots (
                               [&] (const LinkSlot& slot) {
                                   return LinkAtomic::load (slot.captureId) == take &&
                                          LinkAtomic::load (slot.status) == linkSlotArmed;
                               }) == 3;
                },
                pageTimeoutMs);

            if (! armed)
                return testing::AssertionFailure() << "Arm did not start a take: " << describeSession();

            return testing::AssertionSuccess();
        }

        /** The DAW plays the blocks on its own thread, a tenth of real time each, while the message thread
            goes on; the transport is then held, as when the user reaches for Stop.
        */
        void play (int blocks)
        {
            std::atomic<bool> finished { false };
            std::thread audioThread (
                [&]
                {
                    renderPlaying (blocks, true);
                    finished = true;
                });

            MessagePump::runUntil ([&] { return finished.load(); }, 60000);
            audioThread.join();
        }

        /** One block of constant input through the mix: whether what came out was the input. */
        bool mixPassesInput()
        {
            block.clear();

            for (int channel = 0; channel < 2; ++channel)
                juce::FloatVectorOperations::fill (block.getWritePointer (channel), -0.75f, blockSize);

            juce::MidiBuffer midi;
            mix->processBlock (block, midi);
            return block.getSample (0, 0) == -0.75f && block.getSample (1, blockSize - 1) == -0.75f;
        }

        /** Signed in and linked through the views: the phone claims the code, the user confirms, then picks
            the project and its track.
        */
        testing::AssertionResult signInAndLinkThroughTheWindow()
        {
            if (! MessagePump::runUntil ([&] { return ! account->getLinks().empty(); }, pageTimeoutMs))
                return testing::AssertionFailure() << "no sign-in code was asked for: " << describeSession();

            account->claimNewestLink ("Grace Hopper");

            for (const auto* step : { &twin.confirm, &twin.project, &twin.track })
            {
                if (auto shown = waitUntilShown (*step, "the next sign-in or link step"); ! shown)
                    return shown;

                // A stray key on the projects page goes to the host; the search field, which would take
                // it, would filter the project away.
                if (step == &twin.project)
                {
                    if (auto reached = keyReachesTheHost (&twin.pageGap, "x"); ! reached)
                        return reached;

                    if (auto shown = waitUntilShown (*step, "the project after a stray key"); ! shown)
                        return shown;
                }

                click (*step);
            }

            return waitUntilShown (twin.arm, "the capture panel");
        }

        /** After a click on a blank part of the page (or none, after a control), a key that no field takes
            reaches the host.
        */
        testing::AssertionResult keyReachesTheHost (const Target* blank, const juce::String& key)
        {
            const auto before = window->getKeysSeen();

            if (blank != nullptr)
                click (*blank);

            window->settle();
            screen.type (key);

            if (MessagePump::runUntil ([&] { return window->getKeysSeen() == before + key; }, pageTimeoutMs))
                return testing::AssertionSuccess();

            return testing::AssertionFailure()
                   << "the host saw \"" << window->getKeysSeen() << "\", not the key \"" << key << "\"";
        }

        testing::AssertionResult reviewShows (juce::int64 firstFrame, int frames)
        {
            for (const auto& cell : twin.reviewCells (firstFrame, frames))
                if (auto shown = waitUntilShown (cell, "the take's duration and peak"); ! shown)
                    return shown;

            return testing::AssertionSuccess();
        }

        std::shared_ptr<FakeVelmoraAccount> account;
        std::unique_ptr<juce::AudioPluginInstance> mixvane;
        TwinEditor twin;
        std::unique_ptr<HostWindow> window;
        ScreenInput screen;
    };
} // namespace

TEST_F (CapturePanelWindowRoad, SignInLinkArmReviewPreviewSendWithNotesThenDiscardTheNextTake)
{
    ASSERT_TRUE (signInAndLinkThroughTheWindow());

    // Arm, a take played, Stop: the review shows the take's length and peak.
    ASSERT_TRUE (armThroughTheWindow());
    play (takeBlocks);
    click (twin.arm);
    ASSERT_TRUE (reviewShows (0, takeBlocks * blockSize));

    // A stray key after a click on a blank part of the review reaches the host, not the notes.
    EXPECT_TRUE (keyReachesTheHost (&twin.cardGap, "x"));

    // The preview replaces the DAW's input until it is paused.
    click (twin.preview);
    EXPECT_TRUE (MessagePump::runUntil ([&] { return ! mixPassesInput(); }, pageTimeoutMs))
        << "the preview was never heard";
    click (twin.preview);
    EXPECT_TRUE (MessagePump::runUntil ([&] { return mixPassesInput(); }, pageTimeoutMs))
        << "the input never came back";

    // So does a key after a click on a button.
    EXPECT_TRUE (keyReachesTheHost (nullptr, "y"));

    // Notes typed into their field right after a button had the mouse, then Send: the service holds the
    // bounce as played, the notes and the stems of the three tracks.
    click (twin.notes);
    screen.type ("Louder vocal");
    click (twin.send);
    ASSERT_TRUE (
        MessagePump::runUntil ([&] { return service->getRequestCount ("/functions/pluginAttachStems") == 1; }, 60000))
        << "the stems were never attached: " << describeSession();
    expectVersionWithStems();

    const auto finalizes = service->getRequests ("/functions/pluginFinalizeUpload");
    ASSERT_EQ (finalizes.size(), 1u);
    EXPECT_EQ (finalizes[0].getBodyJson()["data"]["notes"].toString(), "Louder vocal");

    ASSERT_TRUE (waitUntilShown (twin.done, "the upload's outcome"));
    click (twin.done);
    ASSERT_TRUE (waitUntilShown (twin.arm, "the capture panel again"));

    // A second take, discarded from its review, leaves nothing behind.
    ASSERT_TRUE (armThroughTheWindow());
    const auto secondStart = playHead.timeInSamples;
    play (200);
    click (twin.arm);
    ASSERT_TRUE (reviewShows (secondStart, 200 * blockSize));
    click (twin.discard);
    ASSERT_TRUE (waitUntilShown (twin.arm, "the capture panel after the discard"));

    const auto captures = folders.getProductDataFolder().getChildFile ("Captures");
    EXPECT_TRUE (MessagePump::runUntil (
        [&] { return captures.getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 0; }, pageTimeoutMs))
        << describeSession();
    EXPECT_EQ (service->getRequestCount ("/storage"), 2);
}

TEST_F (CapturePanelWindowRoad, AnAutomaticSendDuringTheReviewTakesTheTakeWithItsStemsPastSendAndDiscard)
{
    ASSERT_TRUE (signInAndLinkThroughTheWindow());
    click (twin.autoSend);

    // The upload's first answer waits until the user has pressed Send and Discard.
    const auto presignHeld = std::make_shared<FakeVelmoraService::Hold>();
    service->setHandler ("/functions/pluginPresignUpload",
                         [presignHeld, baseUrl = service->getBaseUrl()] (const FakeVelmoraService::Request& request)
                         {
                             auto held = FakeServiceAnswers::answer (baseUrl, request);
                             held.hold = presignHeld;
                             return held;
                         });

    // A take armed and stopped by the user; once its stems are in, the controller sends it by itself
    // while the review is open.
    ASSERT_TRUE (armThroughTheWindow());
    play (takeBlocks);
    click (twin.arm);
    ASSERT_TRUE (
        MessagePump::runUntil ([&] { return service->getRequestCount ("/functions/pluginPresignUpload") == 1; }, 60000))
        << "the take was never sent automatically: " << describeSession();

    click (twin.send);
    click (twin.discard);
    presignHeld->release();

    // The automatic upload is the only one, and it carries the three stems.
    ASSERT_TRUE (
        MessagePump::runUntil ([&] { return service->getRequestCount ("/functions/pluginAttachStems") == 1; }, 60000))
        << "the stems were never attached: " << describeSession();
    expectVersionWithStems();
    EXPECT_EQ (service->getRequestCount ("/functions/pluginFinalizeUpload"), 1);
    EXPECT_EQ (service->getRequestCount ("/functions/pluginPresignUpload"), 2) << describeSession();
    EXPECT_EQ (service->getRequestCount ("/functions/pluginDiscardUpload"), 0) << describeSession();
    EXPECT_TRUE ((bool) service->getRequests ("/functions/pluginFinalizeUpload")[0].getBodyJson()["data"]["auto"]);

    // The sent bounce is gone with its take folder.
    const auto captures = folders.getProductDataFolder().getChildFile ("Captures");
    EXPECT_TRUE (MessagePump::runUntil (
        [&] { return captures.findChildFiles (juce::File::findFiles, false, "*.wav").isEmpty(); }, pageTimeoutMs))
        << describeSession();
}
