# SPDX-License-Identifier: GPL-3.0-or-later
# Installing Pivotrix and packaging it for Debian (cpack -G DEB; see scripts/package.sh).
#
# The game reads sounds/ and files/ from its working directory, so the real program goes
# to libexec/pivotrix/ and bin/pivotrix is a launcher that starts it in share/pivotrix/.

include(GNUInstallDirs)

set(PIVOTRIX_APP_ID com.orvelle_games.pivotrix)
set(PIVOTRIX_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})
set(PIVOTRIX_DATA_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/pivotrix)
set(PIVOTRIX_GAME_INSTALL_DIR ${CMAKE_INSTALL_LIBEXECDIR}/pivotrix)
# The data directory of this install, as the manual page and a fixed launcher name it.
set(PIVOTRIX_FULL_DATA_DIR ${CMAKE_INSTALL_FULL_DATADIR}/pivotrix)
set(PIVOTRIX_PACKAGE_MAINTAINER "Orvelle Games <games@orvelle-games.com>"
  CACHE STRING "Maintainer named in the Debian package")

# The launcher finds the data and the program relative to itself while all three
# directories are under the prefix; an absolute directory is written in as it is.
set(PIVOTRIX_LAUNCHER_RELOCATABLE ON)
foreach(dir IN ITEMS CMAKE_INSTALL_BINDIR CMAKE_INSTALL_DATADIR CMAKE_INSTALL_LIBEXECDIR)
  if(IS_ABSOLUTE "${${dir}}")
    set(PIVOTRIX_LAUNCHER_RELOCATABLE OFF)
  endif()
endforeach()
if(PIVOTRIX_LAUNCHER_RELOCATABLE)
  file(RELATIVE_PATH data_from_bin /${CMAKE_INSTALL_BINDIR} /${PIVOTRIX_DATA_INSTALL_DIR})
  file(RELATIVE_PATH game_from_bin /${CMAKE_INSTALL_BINDIR} /${PIVOTRIX_GAME_INSTALL_DIR})
  set(PIVOTRIX_LAUNCHER_DATA_DIR "\"$here/${data_from_bin}\"")
  set(PIVOTRIX_LAUNCHER_GAME "\"$here/${game_from_bin}/pivotrix\"")
else()
  set(PIVOTRIX_LAUNCHER_DATA_DIR "'${PIVOTRIX_FULL_DATA_DIR}'")
  set(PIVOTRIX_LAUNCHER_GAME "'${CMAKE_INSTALL_FULL_LIBEXECDIR}/pivotrix/pivotrix'")
endif()
set(PIVOTRIX_LAUNCHER ${CMAKE_CURRENT_BINARY_DIR}/packaging/pivotrix)
configure_file(${PIVOTRIX_PACKAGING_DIR}/pivotrix.in ${PIVOTRIX_LAUNCHER} @ONLY)

# The manual page and the changelog are installed compressed, as Debian wants them.
set(PIVOTRIX_MAN_PAGE ${CMAKE_CURRENT_BINARY_DIR}/packaging/pivotrix.6)
configure_file(${PIVOTRIX_PACKAGING_DIR}/pivotrix.6.in ${PIVOTRIX_MAN_PAGE} @ONLY)
find_program(PIVOTRIX_GZIP gzip REQUIRED)
set(PIVOTRIX_COMPRESSED_DOCS)
foreach(doc IN ITEMS ${PIVOTRIX_MAN_PAGE} ${PIVOTRIX_PACKAGING_DIR}/changelog)
  get_filename_component(name ${doc} NAME)
  set(plain ${CMAKE_CURRENT_BINARY_DIR}/packaging/compressed/${name})
  add_custom_command(OUTPUT ${plain}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${doc} ${plain}
    COMMAND ${PIVOTRIX_GZIP} -9nf ${plain}
    DEPENDS ${doc}
    VERBATIM)
  list(APPEND PIVOTRIX_COMPRESSED_DOCS ${plain}.gz)
endforeach()
add_custom_target(pivotrix_docs ALL DEPENDS ${PIVOTRIX_COMPRESSED_DOCS})

install(TARGETS pivotrix RUNTIME DESTINATION ${PIVOTRIX_GAME_INSTALL_DIR})
install(PROGRAMS ${PIVOTRIX_LAUNCHER} DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/sounds ${PROJECT_SOURCE_DIR}/files
  DESTINATION ${PIVOTRIX_DATA_INSTALL_DIR})
install(FILES ${PIVOTRIX_PACKAGING_DIR}/${PIVOTRIX_APP_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PIVOTRIX_PACKAGING_DIR}/${PIVOTRIX_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PIVOTRIX_PACKAGING_DIR}/${PIVOTRIX_APP_ID}.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/packaging/compressed/pivotrix.6.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${PIVOTRIX_PACKAGING_DIR}/copyright
  ${CMAKE_CURRENT_BINARY_DIR}/packaging/compressed/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PIVOTRIX_PACKAGING_DIR}/lintian-overrides
  DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME pivotrix)

# The Debian package. Shared libraries come from the program itself (dpkg-shlibdeps);
# the speech libraries are loaded at run time, so they and the speech service with its
# voice are named here: with them the game always has a voice.
set(CPACK_PACKAGE_NAME pivotrix)
set(CPACK_PACKAGE_VENDOR "Orvelle Games")
set(CPACK_PACKAGE_CONTACT "${PIVOTRIX_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "audio puzzle game played entirely by ear")
set(CPACK_PACKAGE_DESCRIPTION "\
Pivotrix is a puzzle game for players who play by ear, blind players first of
all. Nothing is shown on screen: every word is spoken through Speech Dispatcher
or the system voice, espeak-ng, and everything else is a sound.

The digits 1 to 9 are shuffled into a row. Move a cursor along the row with the
arrow keys and hear the digit under it; Enter reverses the row from the cursor
to its end. Put the row in order in as few flips and as little time as you can.")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libspeechd2, speech-dispatcher, speech-dispatcher-espeak-ng, libespeak-ng1")
include(CPack)

if(PIVOTRIX_BUILD_TESTS)
  add_test(NAME package.desktop_entry
    COMMAND desktop-file-validate ${PIVOTRIX_PACKAGING_DIR}/${PIVOTRIX_APP_ID}.desktop)
  add_test(NAME package.metainfo
    COMMAND appstreamcli validate --no-net --strict --pedantic
      ${PIVOTRIX_PACKAGING_DIR}/${PIVOTRIX_APP_ID}.metainfo.xml)
  # groff exits 0 on warnings: any output at all fails the test.
  add_test(NAME package.man_page
    COMMAND sh -c "warnings=$(groff -man -Tutf8 -ww -z \"$1\" 2>&1) && [ -z \"$warnings\" ] \
&& lexgrog \"$1\" || { printf '%s\\n' \"$warnings\"; exit 1; }" sh ${PIVOTRIX_MAN_PAGE})

  # The Debian package, built from an optimised build tree of its own, then installed,
  # played and removed (tests/e2e/test_package.py, an end-to-end module of its own label).
  add_test(NAME package.build
    COMMAND ${PROJECT_SOURCE_DIR}/scripts/package.sh ${PIVOTRIX_PACKAGE_BUILD_DIR})
  set_tests_properties(package.desktop_entry package.metainfo package.man_page package.build
    PROPERTIES LABELS package)
  # It builds on both cores: alone, so that no timed end-to-end test runs beside it.
  set_tests_properties(package.build PROPERTIES
    FIXTURES_SETUP pivotrix_package RUN_SERIAL ON TIMEOUT 600)
  pivotrix_e2e_test(test_package LABEL package FIXTURE pivotrix_package)
endif()
