# Debian's JUCE always takes zlib, libpng and libjpeg from the system instead of its bundled copies. The
# Windows build links static mingw builds of them (scripts/windows/build-windows-deps.sh), never import
# libraries, so that the plug-ins need no DLL beside them.

find_library (VELMORA_WINDOWS_ZLIB NAMES libz.a REQUIRED)
find_library (VELMORA_WINDOWS_PNG NAMES libpng16.a libpng.a REQUIRED)
find_library (VELMORA_WINDOWS_JPEG NAMES libjpeg.a REQUIRED)
find_path (VELMORA_WINDOWS_CODEC_INCLUDE_DIR NAMES png.h jpeglib.h jpegint.h REQUIRED)

# Windows' headers define boolean already; JUCE declares jpeglib inside its own namespace and then needs
# that namespace's boolean, so this wrapper, found before the real header, brings the global one in.
set (VELMORA_JPEG_WRAPPER_DIR "${PROJECT_BINARY_DIR}/generated/jpeg-wrapper")
file (WRITE "${VELMORA_JPEG_WRAPPER_DIR}/jpeglib.h.new" "#pragma GCC system_header\n#include_next <jpeglib.h>\nusing ::boolean;\n")
file (COPY_FILE "${VELMORA_JPEG_WRAPPER_DIR}/jpeglib.h.new" "${VELMORA_JPEG_WRAPPER_DIR}/jpeglib.h" ONLY_IF_DIFFERENT)

function (velmora_link_juce_windows_codecs target)
    target_include_directories (${target} BEFORE PRIVATE "${VELMORA_JPEG_WRAPPER_DIR}")
    target_include_directories (${target} PRIVATE "${VELMORA_WINDOWS_CODEC_INCLUDE_DIR}")
    target_link_libraries (${target} PUBLIC "${VELMORA_WINDOWS_PNG}" "${VELMORA_WINDOWS_JPEG}" "${VELMORA_WINDOWS_ZLIB}")
endfunction()
