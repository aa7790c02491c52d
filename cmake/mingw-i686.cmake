# Cross build for 32-bit Windows with the posix-thread MinGW-w64 compilers; tests run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(TOLVEX_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER ${TOLVEX_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TOLVEX_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TOLVEX_MINGW_TRIPLE}-windres)
set(CMAKE_OBJDUMP ${TOLVEX_MINGW_TRIPLE}-objdump CACHE FILEPATH "objdump of the target")

set(CMAKE_FIND_ROOT_PATH /usr/${TOLVEX_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The runtime DLLs every module links against (shared, so that C++ exceptions cross modules).
set(TOLVEX_MINGW_RUNTIME_DLLS
  /usr/lib/gcc/${TOLVEX_MINGW_TRIPLE}/12-posix/libgcc_s_dw2-1.dll
  /usr/lib/gcc/${TOLVEX_MINGW_TRIPLE}/12-posix/libstdc++-6.dll
  /usr/${TOLVEX_MINGW_TRIPLE}/lib/libwinpthread-1.dll)

# Test executables run through Wine with a prefix kept in the build tree.
set(TOLVEX_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh --prefix ${TOLVEX_WINEPREFIX})
