# 64-bit Windows (x64): mingw-w64, programs under wine64.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(VELDRINA_MINGW_TRIPLE x86_64-w64-mingw32)
set(VELDRINA_WINE_NAMES wine64 wine)
set(VELDRINA_WINEARCH win64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
