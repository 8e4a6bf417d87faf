# The pictures and typefaces both plug-ins embed: the Velmora logo (assets/, drawn by scripts/draw-logo.py)
# and the four DM Sans weights that scripts/fetch-fonts.sh takes from npm. Each typeface must match its
# SHA-256 in assets/dm-sans.sha256, so a build never embeds a file other than the one checked in.

set (VELMORA_FONTS_DIR "${PROJECT_SOURCE_DIR}/build-assets/dm-sans-0.4.2"
    CACHE PATH "Folder of the DM Sans files that scripts/fetch-fonts.sh fetches")

file (STRINGS "${PROJECT_SOURCE_DIR}/assets/dm-sans.sha256" velmora_font_sums)
set (velmora_font_files)

foreach (line IN LISTS velmora_font_sums)
    string (REGEX MATCH "^([0-9a-f]+)  (.+)$" matched "${line}")
    set (expected "${CMAKE_MATCH_1}")
    set (file "${VELMORA_FONTS_DIR}/${CMAKE_MATCH_2}")

    if (NOT EXISTS "${file}")
        message (FATAL_ERROR "${file} is missing: run scripts/fetch-fonts.sh first")
    endif()

    file (SHA256 "${file}" actual)
    if (NOT actual STREQUAL expected)
        message (FATAL_ERROR "${file} does not match assets/dm-sans.sha256: run scripts/fetch-fonts.sh again")
    endif()

    if (file MATCHES "\\.ttf$")
        list (APPEND velmora_font_files "${file}")
    else()
        set (VELMORA_FONT_LICENCE "${file}")
    endif()
endforeach()

juce_add_binary_data (velmora_assets
    NAMESPACE VelmoraAssets
    HEADER_NAME VelmoraAssets.h
    SOURCES ${velmora_font_files} "${PROJECT_SOURCE_DIR}/assets/VelmoraLogo.png")

set_target_properties (velmora_assets PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)

# The font's licence travels beside the plug-in bundles.
function (velmora_ship_font_licence plugin_target)
    add_custom_command (TARGET ${plugin_target} POST_BUILD
        COMMAND "${CMAKE_COMMAND}" -E copy "${VELMORA_FONT_LICENCE}"
                "$<TARGET_FILE_DIR:${plugin_target}>/../../../DM Sans License.txt"
        VERBATIM)
endfunction()
