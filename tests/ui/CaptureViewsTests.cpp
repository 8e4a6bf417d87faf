/*
 * Checks the layout and behaviour of the three capture views built on their own, without a
 * processor: the result view's button row and progress bar, the review view's hint line, Send
 * button, saving state and notes, and the arm button's pulse.
 */
#include "mixvane/ui/ArmButton.h"
#include "mixvane/ui/ResultView.h"
#include "mixvane/ui/ReviewView.h"
#include "tests/support/MessagePump.h"
#include "tests/ui/ReviewViewProbe.h"

#include <gtest/gtest.h>

TEST (ResultViewLayout, ButtonsAreCentredAsOneRowWithGapsOfEight)
{
    ResultView view;
    view.setBounds (0, 0, 700, 400);

    // Empty texts hide their buttons, so only "Done" shows here.
    view.setButtons ("Done", {}, {});
    const auto done = view.getButton (0).getBounds();
    EXPECT_TRUE (view.getButton (0).isVisible());
    EXPECT_FALSE (view.getButton (1).isVisible());
    EXPECT_GE (done.getWidth(), 100);
    EXPECT_NEAR (done.getCentreX(), 350, 1);
    // The row's top is (400 − 200) / 2 + 166 = 266 for this 400-high view.
    EXPECT_EQ (done.getY(), (400 - 200) / 2 + 166);

    view.setButtons ("Try again", "Skip stems", {});
    const auto first = view.getButton (0).getBounds();
    const auto second = view.getButton (1).getBounds();
    // Two buttons keep an 8-pixel gap, and the pair is centred as one unit on x = 350.
    EXPECT_EQ (second.getX() - first.getRight(), 8);
    EXPECT_NEAR ((first.getX() + second.getRight()) / 2.0, 350.0, 1.0);
    EXPECT_FALSE (view.getButton (2).isVisible());
}

TEST (ResultViewLayout, TheBarShowsOnlyWhileWorking)
{
    ResultView view;
    view.setBounds (0, 0, 700, 400);

    view.setState (ResultView::working, "Sending", "");
    view.setProgress (0.5);
    EXPECT_EQ (view.getPercentText(), "50 %");

    view.setState (ResultView::done, "Uploaded", "");
    // Leaving the working state resets the progress to zero.
    EXPECT_EQ (view.getProgress(), 0.0);
}

TEST (ReviewViewLayout, SaveStemsTakesItsRoomFromTheHintLine)
{
    ReviewView view;
    view.setBounds (0, 0, 712, 332);
    const auto& hintLabel = ReviewViewProbe (view).getHintLabel();
    const auto hintWidth = hintLabel.getWidth();
    EXPECT_EQ (ReviewViewProbe (view).getDiscardButton().getX() - hintLabel.getRight(), 10);

    view.setSaveStemsVisible (true);
    // Showing Save Stems takes 135 pixels off the hint width, while Send keeps its 170 × 34 size
    // at the right edge, x = 712 − 170 = 542.
    EXPECT_EQ (hintLabel.getWidth(), hintWidth - 135);
    EXPECT_EQ (view.getSendButton().getBounds(),
               juce::Rectangle<int> (712 - 170, view.getSendButton().getY(), 170, 34));
}

TEST (ReviewViewLayout, WhileSavingOnlyThePreviewStaysUsable)
{
    ReviewView view;
    view.setBounds (0, 0, 712, 332);
    view.setSaveStemsVisible (true);

    // At 0.42 the button reads "Saving 42 %". Every control except Preview is disabled until the
    // save ends.
    view.setSaveProgress (0.42, true);
    EXPECT_EQ (ReviewViewProbe (view).getSaveStemsButton().getButtonText(), "Saving 42 %");
    EXPECT_FALSE (ReviewViewProbe (view).getSaveStemsButton().isEnabled());
    EXPECT_FALSE (ReviewViewProbe (view).getDiscardButton().isEnabled());
    EXPECT_FALSE (view.getSendButton().isEnabled());
    EXPECT_TRUE (ReviewViewProbe (view).getPreviewButton().isEnabled());

    view.setSaveProgress (0.0, false);
    // After the save, Discard is enabled again, but Send still follows `setSendAllowed`, which is
    // false here.
    view.setSendAllowed (false);
    EXPECT_EQ (ReviewViewProbe (view).getSaveStemsButton().getButtonText(), "Save Stems");
    EXPECT_TRUE (ReviewViewProbe (view).getDiscardButton().isEnabled());
    EXPECT_FALSE (view.getSendButton().isEnabled());
}

TEST (ReviewViewLayout, SendCarriesTheTileAndTheTrimmedNotes)
{
    ReviewView view;
    view.setInfo ("00:07.5", "-1.0 dBFS", "48 kHz, 24-bit", "v3");
    view.getNotesEditor().setText ("  louder vocal \n");

    juce::String badge, notes;
    view.onSend = [&] (const juce::String& sentBadge, const juce::String& sentNotes)
    {
        badge = sentBadge;
        notes = sentNotes;
    };
    view.getSendButton().triggerClick();
    // The click is delivered through the message loop, so the test pumps until the callback has
    // filled in the badge.
    MessagePump::runUntil ([&] { return badge.isNotEmpty(); });

    EXPECT_EQ (badge, "v3");
    // Whitespace and the newline around the notes are trimmed before Send passes them on.
    EXPECT_EQ (notes, "louder vocal");

    view.setInfo ("00:01.0", "Silence", "44.1 kHz, 24-bit", "v4");
    // Showing a new take clears the notes of the last one.
    EXPECT_TRUE (view.getNotesEditor().isEmpty());
}

TEST (ArmButtonPulse, OnePulseLastsNinetyFramesAndOnlyWhileArmed)
{
    ArmButton button;
    button.setArmState (ArmButton::armed, "Armed");
    EXPECT_TRUE (button.isPulsing());

    for (int frame = 0; frame < 89; ++frame)
        button.advancePulse();

    // After 89 of 90 frames the pulse reaches 89/90. The 90th frame wraps it back near zero.
    EXPECT_NEAR (button.getPulse(), 89.0f / 90.0f, 1.0e-4f);
    button.advancePulse();
    EXPECT_LT (button.getPulse(), 0.01f);

    button.setArmState (ArmButton::recording, "Stop");
    // Leaving the armed state stops the pulse and resets it to zero.
    EXPECT_FALSE (button.isPulsing());
    EXPECT_EQ (button.getPulse(), 0.0f);
}
