#pragma once

#include "shared/capture/CaptureEngine.h"

/** Sets and reads what a capture engine keeps to itself, for tests: the state that a view shows, staged
    without running a capture, and how the running capture was detected.
*/
struct CaptureEngineProbe
{
    static void setState (CaptureEngine& engine, int state) { engine.state.store (state); }
    static void setTentative (CaptureEngine& engine, bool tentative) { engine.tentative.store (tentative); }
    static void setSamplesPushed (CaptureEngine& engine, juce::int64 frames) { engine.samplesPushed.store (frames); }
    static bool isByRenderSpeed (const CaptureEngine& engine) { return engine.byRenderSpeed.load(); }
};
