# Test programs of the Windows builds run under Wine (the toolchain's emulator), in a prefix of
# this build tree with the toolchain's architecture, created once by the wine_prefix fixture.
# One CTest test runs a whole program: each start of Wine costs about a second.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  message(FATAL_ERROR "the Windows test programs need Wine (wine64, or wine with wine32)")
endif()
set(VELDRINA_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix CACHE PATH "Wine prefix of the tests")
# No display, no console noise, and no offer to install Mono or Gecko into a new prefix.
set(VELDRINA_WINE_ENVIRONMENT WINEPREFIX=${VELDRINA_WINEPREFIX} WINEARCH=${VELDRINA_WINEARCH}
    WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= DISPLAY=)

add_test(NAME wine_prefix COMMAND ${CMAKE_COMMAND} -E env ${VELDRINA_WINE_ENVIRONMENT}
                                  ${CMAKE_CROSSCOMPILING_EMULATOR} wineboot --init)
set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine_prefix TIMEOUT 600)

# veldrina_register_test(target): the program as one test under Wine, beside veldrina.dll and
# the stand-in for win32k.sys (every program and DLL of the build lies in one directory).
function(veldrina_register_test name)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${VELDRINA_WINE_ENVIRONMENT}"
                                          FIXTURES_REQUIRED wine_prefix)
endfunction()
