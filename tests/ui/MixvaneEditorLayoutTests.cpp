/*
 * Checks how the plug-in editor sizes itself and lays out its views. The processor's stored width
 * and height choose the opening size, clamped to 720x480 at least and 1600x1100 at most, and the
 * size the editor opens at is written back. That size also survives the processor's saved state.
 * When a host forces a size outside the limits, the page is placed in the allowed rectangle and
 * the editor asks to return to it. Each test builds its own EditorRig, and signs in and links a
 * target where it needs the main page rather than the sign-in page.
 */
#include "shared/ui/Palette.h"
#include "tests/support/MessagePump.h"
#include "tests/support/NamedAfterCase.h"
#include "tests/ui/EditorRig.h"

#include <gtest/gtest.h>

namespace
{
    using Editor = AudioPluginAudioProcessorEditor;

    // One row of the size table: the size put into the processor before opening, where a zero
    // width leaves it alone, and the size the editor must open at and store.
    struct SizeCase
    {
        const char* name;
        int storedWidth, storedHeight;
        int openedWidth, openedHeight;
    };

    // Holds no state; gtest needs a fixture type to run the test over the SizeCase rows.
    class EditorSize : public testing::TestWithParam<SizeCase>
    {
    };

    // Position in the parent plus size, so one rectangle checks where a view sits as well as how
    // big it is.
    juce::Rectangle<int> boundsOf (const juce::Component& component)
    {
        return component.getBounds();
    }
} // namespace

TEST_P (EditorSize, OpensWithinItsLimitsAndStoresWhatItOpenedAt)
{
    const auto& size = GetParam();
    EditorRig rig;

    // Skipping the assignment for a zero width keeps the processor's own initial values, which the
    // "Default" row expects to give 760x600.
    if (size.storedWidth != 0)
    {
        rig.processor.editorWidth = size.storedWidth;
        rig.processor.editorHeight = size.storedHeight;
    }

    auto& editor = rig.open();

    EXPECT_EQ (editor.getWidth(), size.openedWidth);
    EXPECT_EQ (editor.getHeight(), size.openedHeight);
    // The processor must hold the clamped size, not the stored one: the TooSmall row stores
    // 700x400 and expects 720x480 in both the editor and the processor.
    EXPECT_EQ (rig.processor.editorWidth.load(), size.openedWidth);
    EXPECT_EQ (rig.processor.editorHeight.load(), size.openedHeight);
}

// Clamping works on each side separately: 700 wide is raised to 720 and 400 high to 480, while
// 2000x1200 is cut to 1600x1100 and 1000x700 lies inside both limits and stays.
INSTANTIATE_TEST_SUITE_P (StoredSizes, EditorSize,
                          testing::Values (SizeCase { "Default", 0, 0, 760, 600 },
                                           SizeCase { "TooSmall", 700, 400, 720, 480 },
                                           SizeCase { "TooLarge", 2000, 1200, 1600, 1100 },
                                           SizeCase { "Within", 1000, 700, 1000, 700 }),
                          NamedAfterCase());

TEST (EditorSizeState, AResizeReachesTheSavedStateAndTheNextEditorOpensAtIt)
{
    EditorRig rig;
    // The size is read only after the editor is destroyed, so it must already have reached the
    // processor while the editor lived.
    rig.open().setSize (1111, 777);
    rig.editor.reset();

    juce::MemoryBlock state;
    rig.processor.getStateInformation (state);

    // A second rig with a fresh processor gets the size only through the saved block.
    EditorRig restored;
    restored.processor.setStateInformation (state.getData(), (int) state.getSize());
    auto& editor = restored.open();

    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 1111, 777));
}

TEST (EditorSizeState, TheHostCanResizeWithinTheLimitsOnly)
{
    EditorRig rig;
    auto& editor = rig.open();

    // The host's limits come from the constrainer, and they match the clamps that the EditorSize
    // rows expect.
    ASSERT_TRUE (editor.isResizable());
    auto* constrainer = editor.getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 720);
    EXPECT_EQ (constrainer->getMinimumHeight(), 480);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1600);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1100);
}

// Ardour sets the plug-in's size from its own window without asking the plug-in, and JUCE's wrapper hands
// that size to the editor as it is.
namespace
{
    // A size the host imposes, and the page size expected after clamping each side to the editor's
    // limits.
    struct ForcedSizeCase
    {
        const char* name;
        int forcedWidth, forcedHeight;
        int allowedWidth, allowedHeight;
    };

    class HostForcedSize : public testing::TestWithParam<ForcedSizeCase>
    {
    };
} // namespace

TEST_P (HostForcedSize, LaysThePageOutAtTheNearestAllowedSizeAndAsksTheHostForIt)
{
    // Where the forced size is larger, the allowed page is centred: Maximised 1920x1052 gives
    // 1600x1052 at x = (1920 - 1600) / 2 = 160, y = 0. Where it is smaller, jmax clamps the
    // negative offset to 0, so TooSmall 600x400 puts 720x480 at the origin.
    const auto& size = GetParam();

    // Centred where the window is larger (a maximised one), at the top left where it is smaller.
    const auto allowed = juce::Rectangle<int> (size.allowedWidth, size.allowedHeight)
                             .withPosition (juce::jmax (0, (size.forcedWidth - size.allowedWidth) / 2),
                                            juce::jmax (0, (size.forcedHeight - size.allowedHeight) / 2));
    EditorRig rig;
    // Signing in and linking a target opens the main page, whose footer and side panel this layout
    // test measures.
    rig.signIn();
    rig.processor.setTarget (EditorRig::linkedTarget());
    auto& editor = rig.open();

    const auto expectPageAtTheAllowedSize = [&]
    {
        // The update cover fills exactly the allowed rectangle, while the footer spans the forced
        // window.
        EXPECT_EQ (boundsOf (editor.getUpdateRequiredView()), allowed);
        // The footer lies along the window's bottom edge, across the whole window.
        EXPECT_EQ (boundsOf (editor.getFooter()),
                   juce::Rectangle<int> (0, size.forcedHeight - 52, size.forcedWidth, 52));
        // The side panel's right edge stays 24 px inside the allowed page, the same margin as at
        // the default size, where 368 + 368 = 736 = 760 - 24.
        EXPECT_EQ (boundsOf (editor.getSidePanel()).getRight(), allowed.getRight() - 24);
        // Only the clamped size is stored, so a later editor opens within the limits even after
        // the host forced another size.
        EXPECT_EQ (rig.processor.editorWidth.load(), size.allowedWidth);
        EXPECT_EQ (rig.processor.editorHeight.load(), size.allowedHeight);
    };

    // The layout must already be right straight after the forced resize, before any pending
    // message runs.
    editor.setSize (size.forcedWidth, size.forcedHeight);
    expectPageAtTheAllowedSize();

    // The editor takes the allowed size, which JUCE's wrapper passes on to the host.
    ASSERT_TRUE (MessagePump::runPending());
    // Pending messages make the editor resize itself to the allowed size at the origin.
    EXPECT_EQ (editor.getBounds(), allowed.withZeroOrigin());

    // A host that sets the same size again keeps it.
    editor.setSize (size.forcedWidth, size.forcedHeight);
    ASSERT_TRUE (MessagePump::runPending());
    // The second forced size is kept, and the editor does not resize again, yet the page is still
    // laid out at the allowed size.
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (size.forcedWidth, size.forcedHeight));
    expectPageAtTheAllowedSize();

    // Around the page, the window shows the editor's background.
    const auto picture = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    // The snapshot at scale 1 includes child components, and the pixel 30 px in from the right
    // edge and 3 px down must show the palette's background colour in every row.
    EXPECT_EQ (picture.getPixelAt (size.forcedWidth - 30, 3), Palette::background);
}

// WideAndShort clamps each axis on its own: 1800 wide is cut to 1600 while 400 high is raised to
// 480.
INSTANTIATE_TEST_SUITE_P (HostSizes, HostForcedSize,
                          testing::Values (ForcedSizeCase { "TooLarge", 1800, 1266, 1600, 1100 },
                                           ForcedSizeCase { "Maximised", 1920, 1052, 1600, 1052 },
                                           ForcedSizeCase { "TooSmall", 600, 400, 720, 480 },
                                           ForcedSizeCase { "WideAndShort", 1800, 400, 1600, 480 }),
                          NamedAfterCase());

TEST (EditorLayout, RectanglesAtTheDefaultSize)
{
    EditorRig rig;
    rig.signIn();
    rig.processor.setTarget (EditorRig::linkedTarget());
    auto& editor = rig.open();

    ASSERT_EQ (editor.getPage(), Editor::mainPage);
    // At 760x600 the content sits inside a 24 px margin, so it is 712 wide. The header is 36 tall
    // at y = 24, and the body starts 16 px below it at y = 76.
    EXPECT_EQ (boundsOf (editor.getHeader()), juce::Rectangle<int> (24, 24, 712, 36));
    EXPECT_EQ (boundsOf (editor.getProjectPicker()), juce::Rectangle<int> (24, 76, 712, 460));
    EXPECT_EQ (boundsOf (editor.getNewProjectView()), juce::Rectangle<int> (24, 76, 712, 460));
    EXPECT_EQ (boundsOf (editor.getTrackPicker()), juce::Rectangle<int> (24, 76, 712, 460));
    EXPECT_EQ (boundsOf (editor.getTrackCard()), juce::Rectangle<int> (24, 76, 712, 112));
    // The capture panel, the 24 px gap and the side panel share the 712 width: 320 + 24 + 368. The
    // body ends at 536 = 548 - 12.
    EXPECT_EQ (boundsOf (editor.getCapturePanel()), juce::Rectangle<int> (24, 204, 320, 332));
    EXPECT_EQ (boundsOf (editor.getSidePanel()), juce::Rectangle<int> (368, 204, 368, 332));
    // The footer has no margin: 52 px high along the bottom, 600 - 52 = 548.
    EXPECT_EQ (boundsOf (editor.getFooter()), juce::Rectangle<int> (0, 548, 760, 52));
    EXPECT_EQ (boundsOf (editor.getLoginView()), juce::Rectangle<int> (24, 76, 712, 500));
    EXPECT_EQ (boundsOf (editor.getUpdateRequiredView()), juce::Rectangle<int> (0, 0, 760, 600));
    EXPECT_TRUE (editor.getSidePanel().isVisible());
}

TEST (EditorLayout, CapturePanelTakesTheWholeWidthWhileItReviews)
{
    EditorRig rig;
    rig.signIn();
    rig.processor.setTarget (EditorRig::linkedTarget());
    auto& editor = rig.open();

    // The review state gives the capture panel the whole content width and hides the side panel.
    editor.getCapturePanel().setState (Model::MixvaneState::review);

    EXPECT_EQ (boundsOf (editor.getCapturePanel()), juce::Rectangle<int> (24, 204, 712, 332));
    EXPECT_FALSE (editor.getSidePanel().isVisible());

    editor.getCapturePanel().setState (Model::MixvaneState::uploading);
    // The track card is disabled while an upload runs. Idle brings back the card, the side panel
    // and the 320 px width.
    EXPECT_FALSE (editor.getTrackCard().isEnabled());

    editor.getCapturePanel().setState (Model::MixvaneState::idle);
    EXPECT_TRUE (editor.getTrackCard().isEnabled());
    EXPECT_TRUE (editor.getSidePanel().isVisible());
    EXPECT_EQ (boundsOf (editor.getCapturePanel()), juce::Rectangle<int> (24, 204, 320, 332));
}

TEST (EditorLayout, PagesShowTheirViewsOnly)
{
    EditorRig rig;
    auto& editor = rig.open();

    // Without signIn the editor opens on the sign-in page. Only the header and the login view show
    // there, and the header has no account name.
    ASSERT_EQ (editor.getPage(), Editor::signInPage);
    EXPECT_TRUE (editor.getHeader().isVisible());
    EXPECT_FALSE (editor.getHeader().showAccount);
    EXPECT_FALSE (editor.getHeader().getNameLabel().isVisible());
    EXPECT_FALSE (editor.getFooter().isVisible());
    EXPECT_TRUE (editor.getLoginView().isVisible());
    // The login view's timer runs while that page is shown.
    EXPECT_TRUE (editor.getLoginView().isTimerRunning());
    EXPECT_FALSE (editor.getProjectPicker().isVisible());
    EXPECT_FALSE (editor.getTrackCard().isVisible());
    EXPECT_FALSE (editor.getCapturePanel().isVisible());
    EXPECT_FALSE (editor.getSidePanel().isVisible());
    EXPECT_FALSE (editor.getUpdateRequiredView().isVisible());
}

TEST (UpdateRequiredCover, LiesInFrontOfEveryPageAndTakesEveryClick)
{
    EditorRig rig;
    rig.signIn();
    rig.processor.setTarget (EditorRig::linkedTarget());
    auto& editor = rig.open();
    ASSERT_EQ (editor.getPage(), Editor::mainPage);

    auto& cover = editor.getUpdateRequiredView();
    // The cover is shown with a version string and a download address.
    cover.show ("2.0.0", "https://velmora.test/download");

    // JUCE's getComponentAt returns nothing for an invisible component, so the editor must be
    // visible for the hit tests below.
    editor.setVisible (true);

    // Only the host's corner resizer, which JUCE keeps on top, may lie in front of it.
    const juce::Component* pages[] = { &editor.getHeader(),        &editor.getTrackCard(),
                                       &editor.getCapturePanel(),  &editor.getSidePanel(),
                                       &editor.getFooter(),        &editor.getLoginView(),
                                       &editor.getProjectPicker(), &editor.getNewProjectView(),
                                       &editor.getTrackPicker() };

    // JUCE paints and hit-tests children in index order, the last on top, so the cover's index
    // must be above that of every page view.
    for (const auto* page : pages)
        EXPECT_GT (editor.getIndexOfChildComponent (&cover), editor.getIndexOfChildComponent (page));

    // Clicks go to whatever hit-testing finds: on the cover, never the page beneath.
    for (const auto point : { juce::Point<int> (40, 40), juce::Point<int> (100, 300), juce::Point<int> (500, 300),
                              juce::Point<int> (380, 570), juce::Point<int> (740, 30) })
    {
        // The points fall on the header, the capture panel, the side panel, the footer's row and
        // the top-right corner. Each must hit the cover or one of its children.
        auto* hit = editor.getComponentAt (point);
        ASSERT_NE (hit, nullptr);
        EXPECT_TRUE (hit == &cover || cover.isParentOf (hit)) << point.toString();
    }
}
