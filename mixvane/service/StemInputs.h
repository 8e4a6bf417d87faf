#pragma once

#include "mixvane/service/StemInput.h"
#include "mixvane/service/StemUploadPlan.h"

/** Opens the plan's stems in order, names them and works out where their samples go.

    A stem whose file is missing or unreadable is skipped and takes no name. usedNames seeds the unique
    naming, so a save can steer clear of names already in its folder; archives and estimates start empty.
*/
std::vector<StemInput> prepareStemInputs (const StemUploadPlan& plan, juce::AudioFormatManager& formats, juce::StringArray usedNames = {});
