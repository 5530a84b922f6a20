# 32-bit Windows (x86): mingw-w64, programs under wine in a prefix of WINEARCH win32.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(VELDRINA_MINGW_TRIPLE i686-w64-mingw32)
set(VELDRINA_WINE_NAMES wine)
set(VELDRINA_WINEARCH win32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
