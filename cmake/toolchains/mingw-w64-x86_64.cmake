# Cross-builds the Windows x86_64 plug-ins and tests with Debian's mingw-w64 (posix threads, for
# std::thread) and runs the test programs under Wine. The Linux juceaide stays the host tool, so JUCE's
# config is found outside the target root (see the root CMakeLists.txt).

set (CMAKE_SYSTEM_NAME Windows)
set (CMAKE_SYSTEM_PROCESSOR x86_64)

set (VELMORA_MINGW_TRIPLE x86_64-w64-mingw32)
set (CMAKE_C_COMPILER ${VELMORA_MINGW_TRIPLE}-gcc-posix)
set (CMAKE_CXX_COMPILER ${VELMORA_MINGW_TRIPLE}-g++-posix)
set (CMAKE_RC_COMPILER ${VELMORA_MINGW_TRIPLE}-windres)

# Libraries built for the target by scripts/windows/build-windows-deps.sh live in this prefix.
set (VELMORA_WINDOWS_DEPS_PREFIX "" CACHE PATH "Prefix of the static libraries built for Windows")
list (APPEND CMAKE_FIND_ROOT_PATH /usr/${VELMORA_MINGW_TRIPLE} ${VELMORA_WINDOWS_DEPS_PREFIX})
set (CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set (CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set (CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set (CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
list (APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VELMORA_WINDOWS_DEPS_PREFIX)

# pkg-config answers for the target's libraries, never for the build machine's.
set (ENV{PKG_CONFIG_LIBDIR} "${VELMORA_WINDOWS_DEPS_PREFIX}/lib/pkgconfig:/usr/${VELMORA_MINGW_TRIPLE}/lib/pkgconfig")
set (ENV{PKG_CONFIG_PATH} "")

# Nothing but Windows' own DLLs at run time: the plug-ins load into any host, the tests run in a bare Wine.
set (CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set (CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set (CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Release plug-ins ship without their symbol table, which is half their size.
set (CMAKE_MODULE_LINKER_FLAGS_RELEASE_INIT "-s")

# Debian's JUCE (modules and juceaide) is the build machine's, outside the target's search roots.
set (JUCE_DIR "/usr/lib/${CMAKE_HOST_SYSTEM_PROCESSOR}-linux-gnu/cmake/JUCE-7.0.5" CACHE PATH "Debian's JUCE config")

set (CMAKE_CROSSCOMPILING_EMULATOR wine)
