#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The capture panel's round button: Arm when idle, a ring that pulses outwards while armed, Stop while
    recording. The panel sets its state, its text and its pulse timer.
*/
class ArmButton final : public juce::Button, private juce::Timer
{
public:
    enum State
    {
        idle = 0,
        armed = 1,
        recording = 2
    };

    ArmButton();

    /** The state, its caption ("Arm", "Armed", "Stop") and the pulse, which runs only while armed. */
    void setArmState (State newState, const juce::String& caption);

    State getArmState() const noexcept { return state; }
    float getPulse() const noexcept { return pulse; }
    bool isPulsing() const noexcept { return isTimerRunning(); }

    /** One frame of the pulse: a ring grows by 14 px and fades out over 90 frames. */
    void advancePulse();

    /** Sets the pulse for a picture of one moment of it. */
    void setPulse (float newPulse);

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    static constexpr int pulseIntervalMs = 16;
    static constexpr float pulseStep = 1.0f / 90.0f;

private:
    void timerCallback() override { advancePulse(); }

    State state = idle;
    float pulse = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ArmButton)
};
