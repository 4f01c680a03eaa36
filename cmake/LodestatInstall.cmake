include(CMakePackageConfigHelpers)

install(TARGETS lodestat lodestat_headers EXPORT LodestatTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/lodestat DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

install(EXPORT LodestatTargets NAMESPACE Lodestat::
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Lodestat)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/LodestatConfig.cmake.in
    ${PROJECT_BINARY_DIR}/LodestatConfig.cmake
    INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Lodestat)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/LodestatConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/LodestatConfig.cmake
              ${PROJECT_BINARY_DIR}/LodestatConfigVersion.cmake
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Lodestat)

# The pkg-config file finds the prefix from its own place, so an install with
# --prefix (or a moved tree) still points at the right folders.
file(RELATIVE_PATH LODESTAT_PC_TO_PREFIX "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
string(REGEX REPLACE "/$" "" LODESTAT_PC_TO_PREFIX "${LODESTAT_PC_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/lodestat.pc.in ${PROJECT_BINARY_DIR}/lodestat.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/lodestat.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
