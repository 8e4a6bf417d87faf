# Our mends of JUCE's plug-in format wrappers, until the JUCE in use has them. At configure time the
# installed module juce_audio_plugin_client is copied into the build folder, each patch of
# cmake/juce-patches is applied to the copy, and the wrapper targets compile the copy; the installed JUCE
# stays untouched. Each patch says why it exists and when it goes. A patch that no longer applies stops
# the configuration, so that no build ships without a mend it needs.

find_program (VELMORA_PATCH_PROGRAM patch REQUIRED)

function (velmora_patch_juce_plugin_client)
    get_target_property (modules_folder juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
    set (original "${modules_folder}/juce_audio_plugin_client")
    set (patched_modules "${PROJECT_BINARY_DIR}/juce-patched")
    set (staging "${patched_modules}/staging/juce_audio_plugin_client")

    file (GLOB patches CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/cmake/juce-patches/*.patch")
    list (SORT patches)

    file (REMOVE_RECURSE "${patched_modules}/staging")
    file (COPY "${original}" DESTINATION "${patched_modules}/staging")

    foreach (patch IN LISTS patches)
        get_filename_component (patch_name "${patch}" NAME)
        set_property (DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${patch}")

        # JUCE's files end their lines with CR LF and our patches with LF: the copies they change are
        # compiled with LF endings.
        file (STRINGS "${patch}" targets REGEX "^\\+\\+\\+ b/")
        foreach (target IN LISTS targets)
            string (REGEX REPLACE "^\\+\\+\\+ b/([^\t]*).*$" "\\1" target "${target}")
            set_property (DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${original}/${target}")
            file (READ "${staging}/${target}" text)
            string (REPLACE "\r\n" "\n" text "${text}")
            file (WRITE "${staging}/${target}" "${text}")
        endforeach()

        execute_process (
            COMMAND "${VELMORA_PATCH_PROGRAM}" --forward --batch --fuzz=0 --no-backup-if-mismatch
                    --reject-file=- -p1 -d "${staging}" -i "${patch}"
            RESULT_VARIABLE result
            OUTPUT_VARIABLE output
            ERROR_VARIABLE output)

        if (NOT result EQUAL 0)
            message (FATAL_ERROR
                "cmake/juce-patches/${patch_name} does not apply to ${original} (JUCE ${JUCE_VERSION}).\n"
                "If this JUCE already has the mend the patch describes, delete the patch; otherwise "
                "make the patch fit this JUCE.\n${output}")
        endif()
    endforeach()

    # Files whose contents did not change keep their time stamps, so a new configuration rebuilds nothing.
    file (GLOB_RECURSE files RELATIVE "${staging}" "${staging}/*")
    foreach (file IN LISTS files)
        get_filename_component (folder "${patched_modules}/juce_audio_plugin_client/${file}" DIRECTORY)
        file (MAKE_DIRECTORY "${folder}")
        file (COPY_FILE "${staging}/${file}" "${patched_modules}/juce_audio_plugin_client/${file}" ONLY_IF_DIFFERENT)
    endforeach()
    file (REMOVE_RECURSE "${patched_modules}/staging")

    set (VELMORA_PATCHED_JUCE_MODULES "${patched_modules}" PARENT_SCOPE)

    # The wrapper targets of every plug-in format, and the shared utilities, compile the patched copy.
    foreach (kind IN ITEMS utils AAX AU AUv3 LV2 Standalone Unity VST VST3)
        if (TARGET juce_audio_plugin_client_${kind})
            get_target_property (sources juce_audio_plugin_client_${kind} INTERFACE_SOURCES)
            string (REPLACE "${original}/" "${patched_modules}/juce_audio_plugin_client/" sources "${sources}")
            set_property (TARGET juce_audio_plugin_client_${kind} PROPERTY INTERFACE_SOURCES "${sources}")
        endif()
    endforeach()
endfunction()

# The module's own header includes its files by the module path: a plug-in target finds the patched
# copy there before the installed module, so that each file is compiled from one place only.
function (velmora_use_patched_juce_plugin_client target)
    target_include_directories (${target} BEFORE PRIVATE "${VELMORA_PATCHED_JUCE_MODULES}")
endfunction()

velmora_patch_juce_plugin_client()
