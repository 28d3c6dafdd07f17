# SPDX-License-Identifier: GPL-3.0-or-later
# Installing the library the way other libraries are installed: the library, its public
# headers, a CMake package (find_package(liborvellegames 2.0 CONFIG) gives
# liborvellegames::liborvellegames) and a pkg-config file (liborvellegames.pc).
#
# Install components, which the Debian packages are made of:
#   liborvellegames_runtime      what a game needs to run (the shared library, its
#                                message catalogue): the package liborvellegames2
#   liborvellegames_development  what a developer builds with (headers, CMake and
#                                pkg-config files, the reference): liborvellegames-dev
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(LIBORVELLEGAMES_CMAKE_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/liborvellegames
  CACHE STRING "Where the library's CMake package is installed")
set(LIBORVELLEGAMES_PUBLIC_HEADERS
  ${CMAKE_CURRENT_LIST_DIR}/include/liborvellegames/export.hpp
  ${CMAKE_CURRENT_LIST_DIR}/include/liborvellegames/keys.hpp
  ${CMAKE_CURRENT_LIST_DIR}/include/liborvellegames/liborvellegames.hpp
  ${CMAKE_CURRENT_LIST_DIR}/include/liborvellegames/sound.hpp)

install(TARGETS liborvellegames EXPORT liborvellegames-targets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT liborvellegames_runtime
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT liborvellegames_runtime
    NAMELINK_COMPONENT liborvellegames_development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT liborvellegames_development)
# A stripped install (cmake --install --strip, and the package) strips the shared library
# as Debian's dh_strip does: the compiler's .comment and the .note section go too.
if(LIBORVELLEGAMES_BUILD_SHARED AND NOT WIN32)
  install(CODE "set(orvelle_strip [[${CMAKE_STRIP}]])
set(orvelle_library [[${CMAKE_INSTALL_LIBDIR}/$<TARGET_FILE_NAME:liborvellegames>]])"
    COMPONENT liborvellegames_runtime)
  install(CODE [[
    if(CMAKE_INSTALL_DO_STRIP)
      cmake_path(ABSOLUTE_PATH orvelle_library BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}")
      execute_process(COMMAND "${orvelle_strip}" --remove-section=.comment
        --remove-section=.note --strip-unneeded "$ENV{DESTDIR}${orvelle_library}"
        COMMAND_ERROR_IS_FATAL ANY)
    endif()
  ]] COMPONENT liborvellegames_runtime)
endif()
install(FILES ${LIBORVELLEGAMES_PUBLIC_HEADERS}
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/liborvellegames COMPONENT liborvellegames_development)
install(EXPORT liborvellegames-targets NAMESPACE liborvellegames::
  DESTINATION ${LIBORVELLEGAMES_CMAKE_INSTALL_DIR} COMPONENT liborvellegames_development)

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/cmake/liborvellegames-config.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/liborvellegames-config.cmake
  INSTALL_DESTINATION ${LIBORVELLEGAMES_CMAKE_INSTALL_DIR})
# 2.x stays compatible with 2.0: a break of the face raises the major version and SONAME.
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/liborvellegames-config-version.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/liborvellegames-config.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/liborvellegames-config-version.cmake
  DESTINATION ${LIBORVELLEGAMES_CMAKE_INSTALL_DIR} COMPONENT liborvellegames_development)

# pkg-config: the static library also lists what it needs itself.
if(LIBORVELLEGAMES_BUILD_SHARED)
  set(LIBORVELLEGAMES_PC_CFLAGS "")
else()
  set(LIBORVELLEGAMES_PC_CFLAGS " -DLIBORVELLEGAMES_STATIC")
endif()
set(LIBORVELLEGAMES_PC_LIBS_PRIVATE "")
foreach(library IN LISTS ORVELLE_SYSTEM_LIBRARIES)
  string(APPEND LIBORVELLEGAMES_PC_LIBS_PRIVATE " -l${library}")
endforeach()
if(CMAKE_THREAD_LIBS_INIT)
  string(APPEND LIBORVELLEGAMES_PC_LIBS_PRIVATE " ${CMAKE_THREAD_LIBS_INIT}")
endif()
# The prefix is found from the file's own place, as the CMake package finds it: an
# install moved elsewhere (cmake --install --prefix, DESTDIR) still describes itself.
file(RELATIVE_PATH LIBORVELLEGAMES_PC_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" LIBORVELLEGAMES_PC_PREFIX "${LIBORVELLEGAMES_PC_PREFIX}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/cmake/liborvellegames.pc.in
  ${CMAKE_CURRENT_BINARY_DIR}/liborvellegames.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/liborvellegames.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT liborvellegames_development)

if(LIBORVELLEGAMES_BUILD_REFERENCE)
  set(LIBORVELLEGAMES_REFERENCE_INSTALL_DIR ${CMAKE_INSTALL_DOCDIR}/html
    CACHE STRING "Where the library's reference (HTML) is installed")
  install(DIRECTORY ${LIBORVELLEGAMES_REFERENCE_DIR}/html/
    DESTINATION ${LIBORVELLEGAMES_REFERENCE_INSTALL_DIR} COMPONENT liborvellegames_development)
endif()
