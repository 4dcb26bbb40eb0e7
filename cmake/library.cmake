# The engine as an installed library: libqarn.a (position-independent, so
# that it also links into shared objects such as the Python module) built
# from the same sources as qarnlib, with the one public header
# include/qarn/qarn.h, a CMake package (find_package(qarn) gives
# qarn::qarn) and a pkg-config file. The program keeps linking qarnlib,
# compiled as before.
include(CMakePackageConfigHelpers)

add_library(qarn_library STATIC ${QARN_LIB_SOURCES})
set_target_properties(qarn_library PROPERTIES OUTPUT_NAME qarn EXPORT_NAME qarn POSITION_INDEPENDENT_CODE ON)
target_include_directories(qarn_library
  PRIVATE ${CMAKE_SOURCE_DIR}/src
  PUBLIC $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}/include> $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
target_link_libraries(qarn_library PUBLIC Threads::Threads ZLIB::ZLIB m)
# A library routine is never replaced by another of the same name, so the
# compiler may inline and specialise across the library as it does for the
# program: without this, position-independent code runs several percent slower.
target_compile_options(qarn_library PRIVATE -fno-semantic-interposition)
add_library(qarn::qarn ALIAS qarn_library)

install(TARGETS qarn_library EXPORT qarnTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${CMAKE_SOURCE_DIR}/include/qarn/qarn.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/qarn)
install(EXPORT qarnTargets NAMESPACE qarn:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/qarn)
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/qarnConfig.cmake.in
  ${CMAKE_BINARY_DIR}/qarnConfig.cmake INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/qarn)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/qarnConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/qarnConfig.cmake ${CMAKE_BINARY_DIR}/qarnConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/qarn)
# The prefix is found from the file's own place, so that an install into
# another prefix (cmake --install --prefix, a package) stays right.
file(RELATIVE_PATH QARN_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(${CMAKE_SOURCE_DIR}/cmake/qarn.pc.in ${CMAKE_BINARY_DIR}/qarn.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/qarn.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
