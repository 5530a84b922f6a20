# Installation: headers, the two shared libraries, a CMake package and a pkg-config file.
include(CMakePackageConfigHelpers)

install(TARGETS veldrina veldrina_host EXPORT veldrinaTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY include/veldrina DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT veldrinaTargets NAMESPACE veldrina::
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/veldrina)

configure_package_config_file(cmake/veldrinaConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/veldrinaConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/veldrina)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/veldrinaConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/veldrinaConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/veldrinaConfigVersion.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/veldrina)

configure_file(cmake/veldrina.pc.in ${CMAKE_CURRENT_BINARY_DIR}/veldrina.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/veldrina.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
