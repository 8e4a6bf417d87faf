/*
 * Checks the controller as the plugin processor owns it: log lines take the processor's host
 * description, and state restored by the host seeds the controller's target and approval flag. A
 * restore is applied only once the message thread runs, and a track linked through setTarget
 * before then wins over the saved one.
 */
#include "mixvane/core/PluginState.h"
#include "tests/core/ProcessorRig.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

namespace
{
    // Builds a saved blob through PluginState::writeTo for the rig's cloud project, with automatic
    // sending on.
    juce::MemoryBlock savedStateFor (const ProcessorRig& rig, const TrackTarget& target, bool forApproval)
    {
        PluginState state;
        state.target = target;
        state.autoSend = true;
        state.forApproval = forApproval;
        state.server = rig.settings.cloudProjectId;

        juce::MemoryBlock blob;
        state.writeTo (blob);
        return blob;
    }

    TrackTarget savedTarget()
    {
        TrackTarget target;
        target.artistId = "artist-1";
        target.projectId = "project-1";
        target.trackId = "track-1";
        target.trackTitle = "Song";
        return target;
    }
} // namespace

TEST (ControllerInProcessor, LogLinesCarryTheProcessorsHostDescription)
{
    ProcessorRig rig;
    EXPECT_TRUE (rig.processor.controller.hostDescription.isNotEmpty());
    EXPECT_EQ (rig.processor.controller.hostDescription, rig.processor.getHostDescription());
}

TEST (ControllerInProcessor, RestoredStateSeedsTheControllerUnlessAnEditorLinkedATrack)
{
    for (const auto editorBeforeTheMessage : { false, true })
    {
        ProcessorRig rig;
        auto& controller = rig.processor.controller;

        TrackTarget editorsChoice;
        editorsChoice.artistId = "artist-2";
        editorsChoice.projectId = "project-2";

        const auto blob = savedStateFor (rig, savedTarget(), true);
        rig.processor.setStateInformation (blob.getData(), (int) blob.getSize());

        // The host restored on its own thread; the user links a track before the message thread catches up.
        if (editorBeforeTheMessage)
            rig.processor.setTarget (editorsChoice);

        // Runs the pending message-thread work that applies the restored state.
        ASSERT_TRUE (MessagePump::runPending());

        const auto expected = editorBeforeTheMessage ? editorsChoice : savedTarget();
        EXPECT_EQ (controller.getTarget(), expected) << editorBeforeTheMessage;
        EXPECT_EQ (rig.processor.getTarget(), expected) << editorBeforeTheMessage;
        // When the editor linked first, the saved approval flag is skipped along with the saved
        // target.
        EXPECT_EQ (controller.forApproval, ! editorBeforeTheMessage) << editorBeforeTheMessage;
    }
}
