# Installation of the Windows DLL: veldrina.dll, its import library veldrina.lib, the
# module-definition file it was linked with, and the headers.
install(TARGETS veldrina RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
                         ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${PROJECT_BINARY_DIR}/src/veldrina.def
        DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY include/veldrina DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
