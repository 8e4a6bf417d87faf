# JUCE's modules compiled once into one static library that both plug-ins and the tests link.
# Only the per-plug-in format wrappers are compiled again, because they carry each plug-in's identity.

add_library (velmora_juce STATIC)

target_link_libraries (velmora_juce
    PRIVATE
        juce::juce_audio_utils
        juce::juce_audio_processors
        juce::juce_audio_formats
        juce::juce_audio_devices
        juce::juce_gui_extra
        juce::juce_cryptography
    PUBLIC
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags)

if (WIN32)
    include (JuceWindowsCodecs)
    velmora_link_juce_windows_codecs (velmora_juce)
else()
    target_link_libraries (velmora_juce PRIVATE juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
endif()

# No code of ours opens JUCE's URL streams (every request goes through platform/HttpExchange), so JUCE
# is built without its libcurl support.
set (VELMORA_JUCE_DEFINITIONS
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_WEB_BROWSER=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_USE_CURL=0
    JUCE_PLUGINHOST_VST3=1
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

target_compile_definitions (velmora_juce
    PUBLIC ${VELMORA_JUCE_DEFINITIONS}
    INTERFACE $<TARGET_PROPERTY:velmora_juce,COMPILE_DEFINITIONS>)

target_include_directories (velmora_juce
    INTERFACE $<TARGET_PROPERTY:velmora_juce,INCLUDE_DIRECTORIES>)

set_target_properties (velmora_juce PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
