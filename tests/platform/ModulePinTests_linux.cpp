#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <dlfcn.h>

namespace
{
    // Built beside the test program from the pin's own source (tests/platform/pin-probe).
    std::string probePath()
    {
        return juce::File::getSpecialLocation (juce::File::currentExecutableFile)
            .getSiblingFile (VELMORA_MODULE_PIN_PROBE_NAME)
            .getFullPathName()
            .toStdString();
    }

    bool isLoaded (const std::string& path)
    {
        auto* handle = dlopen (path.c_str(), RTLD_NOW | RTLD_NOLOAD);

        if (handle != nullptr)
            dlclose (handle);

        return handle != nullptr;
    }
} // namespace

// A stems save that outlives its plug-in runs the module's code: the host's dlclose must leave it in place.
TEST (ModulePin, APinnedModuleStaysAfterTheHostUnloadsIt)
{
    const auto path = probePath();

    for (const auto pin : { false, true })
    {
        auto* handle = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE (handle, nullptr) << dlerror();

        using Entry = int (*)();
        const auto keepLoaded = reinterpret_cast<Entry> (dlsym (handle, "velmoraKeepProbeLoaded"));
        ASSERT_NE (keepLoaded, nullptr);

        if (pin)
            EXPECT_EQ (keepLoaded(), 1);

        dlclose (handle);
        EXPECT_EQ (isLoaded (path), pin) << (pin ? "pinned" : "not pinned");
    }
}
