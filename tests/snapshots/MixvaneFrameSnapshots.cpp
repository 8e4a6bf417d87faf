#include "tests/support/Snapshot.h"
#include "tests/ui/EditorRig.h"

#include <gtest/gtest.h>

namespace
{
    using Editor = AudioPluginAudioProcessorEditor;

    struct WindowSize
    {
        int width, height;
    };

    constexpr WindowSize sizes[] = { { 720, 480 }, { 760, 600 }, { 1600, 1100 } };

    /** The Mixvane window in one state, at each of its three sizes, with the fake service's answers. */
    class MixvaneFrameSnapshot : public testing::Test
    {
    protected:
        void answerAccount (const char* tier, juce::int64 used, juce::int64 limit, bool unlimited = false)
        {
            rig.answer ("pluginAccount", EditorRig::accountAnswer (tier, used, limit, unlimited));
        }

        void answerUpdate (const char* minimum, const char* latest)
        {
            rig.answer ("pluginUpdateInfo", EditorRig::updateAnswer (minimum, latest));
        }

        void signIn (bool withPicture = false)
        {
            auto session = rig.signedInSession();

            if (withPicture)
                session.profilePictureUrl = rig.service.getBaseUrl() + "/pictures/avatar.png";

            rig.processor.session = session;
        }

        void link() { rig.processor.setTarget (EditorRig::linkedTarget()); }

        /** Opens the window, lets every answer arrive, and saves it at each size. */
        void save (const juce::String& state, const std::function<bool (Editor&)>& settled)
        {
            auto& editor = rig.open();
            ASSERT_TRUE (MessagePump::runUntil ([&] { return settled (editor); }, 10000)) << state;

            for (const auto& size : sizes)
            {
                editor.setSize (size.width, size.height);
                const auto sizeName = juce::String (size.width) + "x" + juce::String (size.height);
                Snapshot::save (editor, "mixvane-" + state + "-" + sizeName);
            }
        }

        static bool footerLoaded (Editor& editor) { return editor.getAccount().isKnown(); }

        EditorRig rig;
    };
} // namespace

TEST_F (MixvaneFrameSnapshot, SignIn)
{
    save ("0-sign-in", [] (Editor& editor) { return editor.getPage() == Editor::signInPage; });
}

TEST_F (MixvaneFrameSnapshot, Projects)
{
    signIn();
    save ("1-projects", footerLoaded);
}

TEST_F (MixvaneFrameSnapshot, MainPageWithAPicture)
{
    signIn (true);
    link();
    save ("4-main", [] (Editor& editor)
          {
              const auto tracksLoaded = editor.getProject().tracks.size() == 2;
              return footerLoaded (editor) && tracksLoaded && editor.getHeader().getPicture().isValid();
          });
}

TEST_F (MixvaneFrameSnapshot, StorageWarningOnAFreeAccount)
{
    answerAccount ("free", 820000000, 1000000000);
    signIn();
    link();
    save ("4-main-storage-82-free", footerLoaded);
}

TEST_F (MixvaneFrameSnapshot, StorageFull)
{
    answerAccount ("pro", 97000000000, 100000000000);
    signIn();
    link();
    save ("4-main-storage-97", footerLoaded);
}

TEST_F (MixvaneFrameSnapshot, UnlimitedStorage)
{
    answerAccount ("studio", 1234567890123, 0, true);
    signIn();
    save ("1-projects-unlimited", footerLoaded);
}

TEST_F (MixvaneFrameSnapshot, UpdateAvailable)
{
    answerUpdate ("0.9", "1.2.0");
    signIn();
    link();
    save ("4-main-update-available", [] (Editor& editor)
          { return footerLoaded (editor) && editor.getHeader().getUpdateButton().isVisible(); });
}

TEST_F (MixvaneFrameSnapshot, UpdateAvailableWhileSignedOut)
{
    answerUpdate ("0.9", "1.2.0");
    save ("0-sign-in-update-available", [] (Editor& editor)
          { return editor.getHeader().getUpdateButton().isVisible(); });
}

TEST_F (MixvaneFrameSnapshot, UpdateRequired)
{
    answerUpdate ("1.1.0", "1.2.0");
    signIn();
    link();
    save ("update-required", [] (Editor& editor) { return editor.getUpdateRequiredView().isVisible(); });
}
