#pragma once

// The track target lives with the service code, which sends versions to it; core includes it from here.
#include "mixvane/service/TrackTarget.h"
