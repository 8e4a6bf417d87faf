# Our mends of JUCE's modules, until the JUCE in use has them. At configure time an installed module is
# copied into the build folder, each of its patches is applied to the copy, and the targets that compile
# the module compile the copy; the installed JUCE stays untouched. Each patch says why it exists and when
# it goes. A patch that no longer applies stops the configuration, so that no build ships without a mend
# it needs.

find_program (VELMORA_PATCH_PROGRAM patch REQUIRED)

# Copies the installed <module> into <copy_folder>/<module>, applies each patch in <patch_folder> in name
# order, and points the sources of every target in TARGETS at the copy. With SOURCES_ONLY a patch may not
# change a header, because other modules go on reading the installed ones.
function (velmora_patch_juce_module module patch_folder copy_folder)
    cmake_parse_arguments (PARSE_ARGV 3 arg "SOURCES_ONLY" "" "TARGETS")

    get_target_property (modules_folder juce::${module} INTERFACE_JUCE_MODULE_PATH)
    set (original "${modules_folder}/${module}")
    set (staging "${copy_folder}/staging/${module}")

    file (GLOB patches CONFIGURE_DEPENDS "${patch_folder}/*.patch")
    list (SORT patches)

    file (REMOVE_RECURSE "${copy_folder}/staging")
    file (COPY "${original}" DESTINATION "${copy_folder}/staging")

    foreach (patch IN LISTS patches)
        file (RELATIVE_PATH patch_name "${PROJECT_SOURCE_DIR}" "${patch}")
        set_property (DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${patch}")

        # JUCE's files end their lines with CR LF and our patches with LF: the copies they change are
        # compiled with LF endings.
        file (STRINGS "${patch}" targets REGEX "^\\+\\+\\+ b/")
        foreach (target IN LISTS targets)
            string (REGEX REPLACE "^\\+\\+\\+ b/([^\t]*).*$" "\\1" target "${target}")
            if (arg_SOURCES_ONLY AND target MATCHES "\\.h$")
                message (FATAL_ERROR "${patch_name} changes the header ${target}, which other modules read "
                    "from the installed JUCE: change only .cpp files.")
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
                "${patch_name} does not apply to ${original} (JUCE ${JUCE_VERSION}).\n"
                "If this JUCE already has the mend the patch describes, delete the patch; otherwise "
                "make the patch fit this JUCE.\n${output}")
        endif()
    endforeach()

    # Files whose contents did not change keep their time stamps, so a new configuration rebuilds nothing.
    file (GLOB_RECURSE files RELATIVE "${staging}" "${staging}/*")
    foreach (file IN LISTS files)
        get_filename_component (folder "${copy_folder}/${module}/${file}" DIRECTORY)
        file (MAKE_DIRECTORY "${folder}")
        file (COPY_FILE "${staging}/${file}" "${copy_folder}/${module}/${file}" ONLY_IF_DIFFERENT)
    endforeach()
    file (REMOVE_RECURSE "${copy_folder}/staging")

    foreach (target IN LISTS arg_TARGETS)
        get_target_property (sources ${target} INTERFACE_SOURCES)
        string (REPLACE "${original}/" "${copy_folder}/${module}/" sources "${sources}")
        set_property (TARGET ${target} PROPERTY INTERFACE_SOURCES "${sources}")
    endforeach()
endfunction()

# The plug-in format wrappers: the wrapper targets of every format, and the shared utilities.
set (VELMORA_PATCHED_JUCE_MODULES "${PROJECT_BINARY_DIR}/juce-patched")
set (plugin_client_targets)
foreach (kind IN ITEMS utils AAX AU AUv3 LV2 Standalone Unity VST VST3)
    if (TARGET juce_audio_plugin_client_${kind})
        list (APPEND plugin_client_targets juce_audio_plugin_client_${kind})
    endif()
endforeach()
velmora_patch_juce_module (juce_audio_plugin_client "${PROJECT_SOURCE_DIR}/cmake/juce-patches"
    "${VELMORA_PATCHED_JUCE_MODULES}" TARGETS ${plugin_client_targets})

# The GUI module, which the JUCE library compiles from the copy. Only its .cpp files are patched.
velmora_patch_juce_module (juce_gui_basics "${PROJECT_SOURCE_DIR}/cmake/juce-patches/juce_gui_basics"
    "${PROJECT_BINARY_DIR}/juce-patched-gui" SOURCES_ONLY TARGETS juce_gui_basics)

# The module's own header includes its files by the module path: a plug-in target finds the patched
# copy there before the installed module, so that each file is compiled from one place only.
function (velmora_use_patched_juce_plugin_client target)
    target_include_directories (${target} BEFORE PRIVATE "${VELMORA_PATCHED_JUCE_MODULES}")
endfunction()
