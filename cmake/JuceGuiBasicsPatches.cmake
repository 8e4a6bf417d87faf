# Our mends of JUCE's GUI module, until the JUCE in use has them. At configure time the installed module
# juce_gui_basics is copied into the build folder, each patch of cmake/juce-patches/juce_gui_basics is
# applied to the copy, and the JUCE library compiles the module from the copy; the installed JUCE stays
# untouched. The patches change only the module's own .cpp files, so every other module and our code may
# go on including the installed headers. Each patch says why it exists and when it goes. A patch that no
# longer applies stops the configuration, so that no build ships without a mend it needs.

find_program (VELMORA_PATCH_PROGRAM patch REQUIRED)

function (velmora_patch_juce_gui_basics)
    get_target_property (modules_folder juce::juce_gui_basics INTERFACE_JUCE_MODULE_PATH)
    set (original "${modules_folder}/juce_gui_basics")
    set (patched_modules "${PROJECT_BINARY_DIR}/juce-patched-gui")
    set (staging "${patched_modules}/staging/juce_gui_basics")

    file (GLOB patches CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/cmake/juce-patches/juce_gui_basics/*.patch")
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
            if (target MATCHES "\\.h$")
                message (FATAL_ERROR "cmake/juce-patches/juce_gui_basics/${patch_name} changes the header "
                    "${target}, which other modules read from the installed JUCE: change only .cpp files.")
            endif()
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
                "cmake/juce-patches/juce_gui_basics/${patch_name} does not apply to ${original} (JUCE ${JUCE_VERSION}).\n"
                "If this JUCE already has the mend the patch describes, delete the patch; otherwise "
                "make the patch fit this JUCE.\n${output}")
        endif()
    endforeach()

    # Files whose contents did not change keep their time stamps, so a new configuration rebuilds nothing.
    file (GLOB_RECURSE files RELATIVE "${staging}" "${staging}/*")
    foreach (file IN LISTS files)
        get_filename_component (folder "${patched_modules}/juce_gui_basics/${file}" DIRECTORY)
        file (MAKE_DIRECTORY "${folder}")
        file (COPY_FILE "${staging}/${file}" "${patched_modules}/juce_gui_basics/${file}" ONLY_IF_DIFFERENT)
    endforeach()
    file (REMOVE_RECURSE "${patched_modules}/staging")

    # The JUCE library compiles the module's sources from the copy.
    get_target_property (sources juce_gui_basics INTERFACE_SOURCES)
    string (REPLACE "${original}/" "${patched_modules}/juce_gui_basics/" sources "${sources}")
    set_property (TARGET juce_gui_basics PROPERTY INTERFACE_SOURCES "${sources}")
endfunction()

velmora_patch_juce_gui_basics()
