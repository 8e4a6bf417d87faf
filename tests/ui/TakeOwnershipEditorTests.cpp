#include "shared/readers/JsonReader.h"
#include "tests/ui/EditorRig.h"
#include "tests/ui/MixvanePanelProbe.h"

#include <gtest/gtest.h>

using State = Model::MixvaneState;

/** A finished take in the engine of an editor's processor, and the ways the editor leaves the capture
    panel that are not the user's choice: the take must stay for the user's review.
*/
class TakeOwnershipEditor : public testing::Test
{
protected:
    TakeOwnershipEditor()
    {
        rig.processor.engine.prepare (48000.0, 2);
        rig.environment.folders.getCapturesFolder().createDirectory();
        rig.processor.setTarget (EditorRig::linkedTarget());
    }

    /** Arm, three seconds at half scale, then a block that is not playing ends the capture. */
    void recordTake()
    {
        ASSERT_TRUE (rig.recordTake (300, 0.5f, 0.05));
        bounce = rig.processor.engine.getResult().file;
        ASSERT_TRUE (bounce.existsAsFile());
    }

    /** The take is still there, and the panel's poll brings its review back. */
    void expectTakeBackInReview()
    {
        EXPECT_TRUE (bounce.existsAsFile()) << "the take was deleted without the user asking";
        EXPECT_EQ (rig.processor.engine.getState(), CaptureEngine::finished);

        MixvanePanelProbe panel (rig.editor->getCapturePanel());
        panel.poll();
        EXPECT_EQ (panel.getState(), State::review);
    }

    EditorRig rig;
    juce::File bounce;
};

TEST_F (TakeOwnershipEditor, AWindowOpenedWithoutASessionKeepsTheTake)
{
    ASSERT_NO_FATAL_FAILURE (recordTake());

    auto& editor = rig.open();
    ASSERT_EQ (editor.getPage(), AudioPluginAudioProcessorEditor::signInPage);

    expectTakeBackInReview();
}

TEST_F (TakeOwnershipEditor, ASessionTheServiceRejectedKeepsTheTake)
{
    rig.signIn();
    ASSERT_NO_FATAL_FAILURE (recordTake());
    auto& editor = rig.open();
    ASSERT_EQ (editor.getCapturePanel().getState(), State::review);

    rig.processor.onSessionEnded();
    ASSERT_EQ (editor.getPage(), AudioPluginAudioProcessorEditor::signInPage);

    expectTakeBackInReview();
}

TEST_F (TakeOwnershipEditor, ATrackTheServiceNoLongerShowsKeepsTheTakeForTheNextLink)
{
    rig.answer ("pluginListTracks", R"({"error":{"message":"Not found."}})", 404);
    rig.signIn();
    ASSERT_NO_FATAL_FAILURE (recordTake());
    auto& editor = rig.open();
    ASSERT_EQ (editor.getCapturePanel().getState(), State::review);

    ASSERT_TRUE (rig.waitForAnswer ("pluginListTracks"));
    ASSERT_EQ (editor.getPage(), AudioPluginAudioProcessorEditor::projectsPage);
    EXPECT_TRUE (bounce.existsAsFile()) << "the take was deleted without the user asking";

    // The user links a track again: the take is reviewed there.
    const auto project = Model::Project::fromJson (
        JsonReader::read (EditorRig::tracksAnswer ("Member", EditorRig::twoTracks))["result"]);
    editor.getTrackPicker().onTrackChosen (project, 1, {});
    ASSERT_EQ (editor.getPage(), AudioPluginAudioProcessorEditor::mainPage);

    expectTakeBackInReview();
}
