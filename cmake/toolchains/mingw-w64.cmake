# Cross-build for Windows with Debian's mingw-w64 (included by the two architecture files, which
# set VELDRINA_MINGW_TRIPLE). Test programs run under Wine, the emulator CTest puts before them.
set(CMAKE_SYSTEM_NAME Windows)
# The posix thread model: GoogleTest needs std::mutex (all linked statically into the programs).
set(CMAKE_C_COMPILER ${VELDRINA_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VELDRINA_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VELDRINA_MINGW_TRIPLE}-windres)
set(CMAKE_DLLTOOL ${VELDRINA_MINGW_TRIPLE}-dlltool)
set(CMAKE_OBJDUMP ${VELDRINA_MINGW_TRIPLE}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${VELDRINA_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(VELDRINA_WINE NAMES ${VELDRINA_WINE_NAMES} PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(VELDRINA_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VELDRINA_WINE})
endif()
