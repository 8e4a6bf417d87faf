#pragma once

/** One of the two plug-in bundles of the test build, for tables of what both plug-ins must do alike. */
struct PluginBundle
{
    const char* name;       // the case's name in listings
    const char* bundle;     // where the test build put it
    const char* pluginName; // the name it gives the host
};

inline const PluginBundle bothPluginBundles[] = {
    { "Mixvane", VELMORA_MIXVANE_BUNDLE, "Velmora Mixvane" },
    { "Lanecast", VELMORA_LANECAST_BUNDLE, "Velmora Lanecast" },
};
