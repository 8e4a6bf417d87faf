# One static library per source folder. Files ending in _linux or _windows are the two halves of the
# platform layer; only the one for the target system is compiled. LINUX_ONLY names further files of the
# folder that Windows builds leave out. PluginEntry.cpp belongs to the plug-in module, never to a library.

# Keeps the half of each platform class that the target system compiles; Windows builds also leave out
# the files listed after the folder, named relative to it.
function (velmora_keep_target_system_sources sources_variable folder)
    set (sources ${${sources_variable}})

    if (WIN32)
        list (FILTER sources EXCLUDE REGEX "_linux\\.(cpp|h)$")
        foreach (file IN LISTS ARGN)
            list (REMOVE_ITEM sources "${folder}/${file}")
        endforeach()
    else()
        list (FILTER sources EXCLUDE REGEX "_windows\\.(cpp|h)$")
    endif()

    set (${sources_variable} ${sources} PARENT_SCOPE)
endfunction()

function (velmora_add_library name)
    cmake_parse_arguments (ARG "" "" "DEPENDS;PRIVATE_DEPENDS;LINUX_ONLY" ${ARGN})

    file (GLOB sources CONFIGURE_DEPENDS
        "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp"
        "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
    list (FILTER sources EXCLUDE REGEX "/PluginEntry\\.cpp$")

    velmora_keep_target_system_sources (sources "${CMAKE_CURRENT_SOURCE_DIR}" ${ARG_LINUX_ONLY})

    set (compiled ${sources})
    list (FILTER compiled INCLUDE REGEX "\\.cpp$")

    # A folder whose classes do not exist yet still takes part in the dependency graph.
    if (NOT compiled)
        add_library (${name} INTERFACE)
        target_include_directories (${name} INTERFACE "${PROJECT_SOURCE_DIR}")
        target_link_libraries (${name} INTERFACE velmora_juce ${ARG_DEPENDS})
        return()
    endif()

    add_library (${name} STATIC ${sources})
    target_include_directories (${name} PUBLIC "${PROJECT_SOURCE_DIR}")
    target_link_libraries (${name} PUBLIC velmora_juce ${ARG_DEPENDS} PRIVATE ${ARG_PRIVATE_DEPENDS})
    target_compile_options (${name} PRIVATE -Wall -Wextra)

    set_target_properties (${name} PROPERTIES
        POSITION_INDEPENDENT_CODE ON
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# A plug-in module: JUCE's VST3 wrapper around the given libraries, with only its entry points exported.
function (velmora_add_plugin target)
    cmake_parse_arguments (ARG "" "PRODUCT_NAME;PLUGIN_CODE;BUNDLE_ID;AAX_IDENTIFIER;ENTRY" "LIBRARIES" ${ARGN})

    set (formats VST3)
    if (VELMORA_AAX_SDK_PATH)
        juce_set_aax_sdk_path ("${VELMORA_AAX_SDK_PATH}")
        list (APPEND formats AAX)
    endif()

    juce_add_plugin (${target}
        PRODUCT_NAME "${ARG_PRODUCT_NAME}"
        COMPANY_NAME "Velmora"
        BUNDLE_ID "${ARG_BUNDLE_ID}"
        AAX_IDENTIFIER "${ARG_AAX_IDENTIFIER}"
        PLUGIN_MANUFACTURER_CODE Vlmr
        PLUGIN_CODE ${ARG_PLUGIN_CODE}
        VERSION 1.0.0
        FORMATS ${formats}
        IS_SYNTH FALSE
        NEEDS_MIDI_INPUT FALSE
        NEEDS_MIDI_OUTPUT FALSE
        IS_MIDI_EFFECT FALSE
        EDITOR_WANTS_KEYBOARD_FOCUS TRUE
        VST3_CATEGORIES Fx Tools
        COPY_PLUGIN_AFTER_BUILD FALSE)

    target_sources (${target} PRIVATE "${ARG_ENTRY}")
    target_link_libraries (${target} PUBLIC ${ARG_LIBRARIES})
    velmora_use_patched_juce_plugin_client (${target})

    foreach (format IN LISTS formats)
        velmora_use_patched_juce_plugin_client (${target}_${format})
        target_link_options (${target}_${format} PRIVATE "-Wl,--exclude-libs,ALL")
        velmora_ship_font_licence (${target}_${format})
    endforeach()
endfunction()
