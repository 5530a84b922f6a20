# Installs the build tree under a fresh prefix and checks that the filter and the PPD land where
# Debian's CUPS looks, and that the installed filter loads its libraries and runs.
#   cmake -DBUILD_DIR=... -DPREFIX=... -P install_check.cmake
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                OUTPUT_QUIET RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
foreach(path lib/cups/filter/rastertoveldrina share/ppd/veldrina/veldrina.ppd)
  if(NOT EXISTS ${PREFIX}/${path})
    message(FATAL_ERROR "${path} is not installed")
  endif()
endforeach()
# Empty input: the filter must start (its libraries found from the prefix alone) and refuse it.
execute_process(COMMAND env -u LD_LIBRARY_PATH ${PREFIX}/lib/cups/filter/rastertoveldrina
                        1 user title 1 "" /dev/null
                RESULT_VARIABLE result ERROR_VARIABLE messages)
file(REMOVE_RECURSE ${PREFIX})
if(NOT result EQUAL 1 OR NOT messages MATCHES "ERROR: the input is not CUPS raster")
  message(FATAL_ERROR "the installed filter did not run: ${result}: ${messages}")
endif()
