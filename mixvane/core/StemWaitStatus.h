#pragma once

#include <juce_core/juce_core.h>

/** What the stems of the current take are doing, and whether a send should still wait for them. */
struct StemWaitStatus
{
    /** Stems of the take still armed or recording. */
    int pending = 0;

    /** Names of the take's finished stems, in the link's order. */
    juce::StringArray finishedNames;

    /** Stems are pending and the capture ended less than the stem wait ago. */
    bool waiting = false;
};
