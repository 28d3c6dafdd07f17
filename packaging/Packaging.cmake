# SPDX-License-Identifier: GPL-3.0-or-later
# Installing Pivotrix and packaging it for Debian (cpack -G DEB; see scripts/package.sh).
#
# The game reads sounds/ and files/ from its working directory, so the real program goes
# to a private directory (PIVOTRIX_GAME_INSTALL_DIR) and bin/pivotrix is a launcher that
# starts it in the data directory (PIVOTRIX_DATA_INSTALL_DIR). By default they follow the
# GNU directories (libexec/pivotrix/, share/pivotrix/); the Debian package puts them where
# Debian's policy puts a game's files (scripts/package.sh).

include(GNUInstallDirs)
# Whatever the game installs is of the game's package (pivotrix); the library's files
# name their own components (liborvellegames/install.cmake).
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME pivotrix)

# Who makes the game and where it lives: every file of the build that names them takes
# them from here.
set(PIVOTRIX_VENDOR "Orvelle Games")
set(PIVOTRIX_MAINTAINER "Orvelle Games <games@orvelle-games.com>")
set(PIVOTRIX_COPYRIGHT "2026 Orvelle Games")
set(PIVOTRIX_HOMEPAGE "https://orvelle-games.com/pivotrix/")
set(PIVOTRIX_BUG_TRACKER "https://orvelle-games.com/pivotrix/bugs/")
# The page the main menu's "donate" entry opens (pivotrix/mode_loop.cpp).
set(PIVOTRIX_DONATION_URL "https://www.paypal.com/cgi-bin/webscr?cmd=_donations&business=\
donations@orvelle-games.com&lc=US&item_name=Donation+to+Orvelle+Games&no_note=0&cn=\
&currency_code=USD&bn=PP-DonationsBF:btn_donateCC_LG.gif:NonHosted")

set(PIVOTRIX_APP_ID com.orvelle_games.pivotrix)
# The maker's own reverse-DNS name, as the AppStream data names the developer.
set(PIVOTRIX_DEVELOPER_ID com.orvelle_games)
set(PIVOTRIX_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})
set(PIVOTRIX_GENERATED_DIR ${CMAKE_CURRENT_BINARY_DIR}/packaging)
# The shared library's package is named after its SONAME, as Debian names library
# packages: a new major version of the library is a new package beside the old one.
get_target_property(pivotrix_library_soversion liborvellegames SOVERSION)
set(PIVOTRIX_LIBRARY_PACKAGE liborvellegames${pivotrix_library_soversion})
set(PIVOTRIX_DATA_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/pivotrix
  CACHE STRING "Where the game's sounds/ and files/ are installed")
set(PIVOTRIX_GAME_INSTALL_DIR ${CMAKE_INSTALL_LIBEXECDIR}/pivotrix
  CACHE STRING "Where the game's program is installed, beside nothing else")
# The data directory of this install, as the manual page and a fixed launcher name it.
cmake_path(ABSOLUTE_PATH PIVOTRIX_DATA_INSTALL_DIR BASE_DIRECTORY ${CMAKE_INSTALL_PREFIX}
  OUTPUT_VARIABLE PIVOTRIX_FULL_DATA_DIR)
cmake_path(ABSOLUTE_PATH PIVOTRIX_GAME_INSTALL_DIR BASE_DIRECTORY ${CMAKE_INSTALL_PREFIX}
  OUTPUT_VARIABLE PIVOTRIX_FULL_GAME_DIR)

# The game finds its message catalogues relative to its own program, as the launcher finds
# the data, while both directories are under the prefix.
if(IS_ABSOLUTE "${PIVOTRIX_GAME_INSTALL_DIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_LOCALEDIR}")
  set(locale_from_game ${CMAKE_INSTALL_FULL_LOCALEDIR})
else()
  file(RELATIVE_PATH locale_from_game /${PIVOTRIX_GAME_INSTALL_DIR} /${CMAKE_INSTALL_LOCALEDIR})
endif()
set_target_properties(liborvellegames PROPERTIES ORVELLE_LOCALE_DIR_FROM_PROGRAM ${locale_from_game})

# The launcher finds the data and the program relative to itself while all three
# directories are under the prefix; an absolute directory is written in as it is.
set(PIVOTRIX_LAUNCHER_RELOCATABLE ON)
foreach(dir IN ITEMS CMAKE_INSTALL_BINDIR PIVOTRIX_DATA_INSTALL_DIR PIVOTRIX_GAME_INSTALL_DIR)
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
  set(PIVOTRIX_LAUNCHER_GAME "'${PIVOTRIX_FULL_GAME_DIR}/pivotrix'")
endif()
set(PIVOTRIX_LAUNCHER ${PIVOTRIX_GENERATED_DIR}/pivotrix)
configure_file(${PIVOTRIX_PACKAGING_DIR}/pivotrix.in ${PIVOTRIX_LAUNCHER} @ONLY)

# The files that name the version, the maker and the addresses.
file(STRINGS ${PIVOTRIX_PACKAGING_DIR}/${PIVOTRIX_APP_ID}.desktop desktop_keywords
  REGEX "^Keywords=")
# file(STRINGS) escapes the semicolons of a line: undo that to make the keywords a list.
string(REGEX REPLACE "^Keywords=" "" desktop_keywords "${desktop_keywords}")
string(REPLACE "\\;" ";" desktop_keywords "${desktop_keywords}")
# Software centres read only the AppStream data: it carries the desktop entry's keywords.
set(PIVOTRIX_KEYWORDS_XML)
foreach(keyword IN LISTS desktop_keywords)
  if(keyword)
    string(APPEND PIVOTRIX_KEYWORDS_XML "    <keyword>${keyword}</keyword>\n")
  endif()
endforeach()
string(REPLACE "&" "&amp;" PIVOTRIX_DONATION_URL_XML "${PIVOTRIX_DONATION_URL}")
set(PIVOTRIX_METAINFO ${PIVOTRIX_GENERATED_DIR}/${PIVOTRIX_APP_ID}.metainfo.xml)
set(PIVOTRIX_MAN_PAGE ${PIVOTRIX_GENERATED_DIR}/pivotrix.6)
set(PIVOTRIX_CHANGELOG ${PIVOTRIX_GENERATED_DIR}/changelog)
set(PIVOTRIX_COPYRIGHT_FILE ${PIVOTRIX_GENERATED_DIR}/copyright)
configure_file(${PIVOTRIX_PACKAGING_DIR}/${PIVOTRIX_APP_ID}.metainfo.xml.in
  ${PIVOTRIX_METAINFO} @ONLY)
configure_file(${PIVOTRIX_PACKAGING_DIR}/pivotrix.6.in ${PIVOTRIX_MAN_PAGE} @ONLY)
configure_file(${PIVOTRIX_PACKAGING_DIR}/changelog.in ${PIVOTRIX_CHANGELOG} @ONLY)
configure_file(${PIVOTRIX_PACKAGING_DIR}/copyright.in ${PIVOTRIX_COPYRIGHT_FILE} @ONLY)

# The manual page and the changelog are installed compressed, as Debian wants them, with
# no name or time stamp in the gzip header.
find_program(PIVOTRIX_GZIP gzip REQUIRED)
set(PIVOTRIX_COMPRESSED_DOCS)
foreach(doc IN ITEMS ${PIVOTRIX_MAN_PAGE} ${PIVOTRIX_CHANGELOG})
  get_filename_component(name ${doc} NAME)
  set(plain ${PIVOTRIX_GENERATED_DIR}/compressed/${name})
  add_custom_command(OUTPUT ${plain}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${doc} ${plain}
    COMMAND ${PIVOTRIX_GZIP} -9nf ${plain}
    DEPENDS ${doc}
    VERBATIM)
  list(APPEND PIVOTRIX_COMPRESSED_DOCS ${plain}.gz)
endforeach()
add_custom_target(pivotrix_docs ALL DEPENDS ${PIVOTRIX_COMPRESSED_DOCS})

install(TARGETS pivotrix RUNTIME DESTINATION ${PIVOTRIX_GAME_INSTALL_DIR})
# Installed outside the system's library directories, the game finds the library relative
# to itself; in them (the Debian package) it needs no search path.
cmake_path(ABSOLUTE_PATH CMAKE_INSTALL_LIBDIR BASE_DIRECTORY ${CMAKE_INSTALL_PREFIX}
  OUTPUT_VARIABLE pivotrix_full_lib_dir)
if(NOT pivotrix_full_lib_dir IN_LIST CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES)
  file(RELATIVE_PATH lib_from_game ${PIVOTRIX_FULL_GAME_DIR} ${pivotrix_full_lib_dir})
  set_target_properties(pivotrix PROPERTIES INSTALL_RPATH "$ORIGIN/${lib_from_game}")
endif()
# A stripped install (cmake --install --strip, and the package) strips the program as
# Debian's dh_strip does: the symbols, the compiler's .comment and the .note section go.
install(CODE "set(pivotrix_strip [[${CMAKE_STRIP}]])
set(pivotrix_game_dir [[${PIVOTRIX_GAME_INSTALL_DIR}]])")
install(CODE [[
  if(CMAKE_INSTALL_DO_STRIP)
    cmake_path(ABSOLUTE_PATH pivotrix_game_dir BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}")
    execute_process(COMMAND "${pivotrix_strip}" --remove-section=.comment
      --remove-section=.note --strip-unneeded "$ENV{DESTDIR}${pivotrix_game_dir}/pivotrix"
      COMMAND_ERROR_IS_FATAL ANY)
  endif()
]])
install(PROGRAMS ${PIVOTRIX_LAUNCHER} DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/sounds ${PROJECT_SOURCE_DIR}/files
  DESTINATION ${PIVOTRIX_DATA_INSTALL_DIR})
install(FILES ${PIVOTRIX_PACKAGING_DIR}/${PIVOTRIX_APP_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PIVOTRIX_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PIVOTRIX_PACKAGING_DIR}/${PIVOTRIX_APP_ID}.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${PIVOTRIX_GENERATED_DIR}/compressed/pivotrix.6.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
# Each Debian package carries the copyright and the changelog in a directory of its own.
install(FILES ${PIVOTRIX_COPYRIGHT_FILE} ${PIVOTRIX_GENERATED_DIR}/compressed/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
foreach(package IN ITEMS ${PIVOTRIX_LIBRARY_PACKAGE} liborvellegames-dev)
  if(package STREQUAL PIVOTRIX_LIBRARY_PACKAGE)
    set(component liborvellegames_runtime)
  else()
    set(component liborvellegames_development)
  endif()
  install(FILES ${PIVOTRIX_COPYRIGHT_FILE} ${PIVOTRIX_GENERATED_DIR}/compressed/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component})
endforeach()
# The library's reference is registered with doc-base, which lists it in the system's
# documentation browsers.
if(LIBORVELLEGAMES_BUILD_REFERENCE)
  cmake_path(ABSOLUTE_PATH LIBORVELLEGAMES_REFERENCE_INSTALL_DIR
    BASE_DIRECTORY ${CMAKE_INSTALL_PREFIX} OUTPUT_VARIABLE PIVOTRIX_REFERENCE_FULL_DIR)
  configure_file(${PIVOTRIX_PACKAGING_DIR}/liborvellegames-dev.doc-base.in
    ${PIVOTRIX_GENERATED_DIR}/liborvellegames-dev.doc-base @ONLY)
  install(FILES ${PIVOTRIX_GENERATED_DIR}/liborvellegames-dev.doc-base
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc-base RENAME liborvellegames-dev
    COMPONENT liborvellegames_development)
endif()
install(FILES ${PIVOTRIX_PACKAGING_DIR}/lintian-overrides
  DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME pivotrix)
# lintian takes a library for unfortified when it imports none of the checked functions it
# counts (memcpy, memmove and memset it leaves out). Whether the library imports one
# depends on the compiler: the override of that is added exactly when it imports none.
# The overrides are filled in at install time, when the library's path in the package is known.
install(CODE "set(pivotrix_nm [[${CMAKE_NM}]])
set(PIVOTRIX_LIBRARY_PACKAGE [[${PIVOTRIX_LIBRARY_PACKAGE}]])
set(pivotrix_library [[${CMAKE_INSTALL_LIBDIR}/$<TARGET_FILE_NAME:liborvellegames>]])
set(pivotrix_overrides [[${CMAKE_INSTALL_DATADIR}/lintian/overrides/${PIVOTRIX_LIBRARY_PACKAGE}]])
set(pivotrix_override_files [[${PIVOTRIX_PACKAGING_DIR}/liborvellegames-runtime/lintian-overrides.in]])
set(pivotrix_fortify_override [[${PIVOTRIX_PACKAGING_DIR}/liborvellegames-runtime/lintian-overrides-fortify.in]])"
  COMPONENT liborvellegames_runtime)
install(CODE [[
  foreach(path IN ITEMS pivotrix_library pivotrix_overrides)
    cmake_path(ABSOLUTE_PATH ${path} BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}")
  endforeach()
  execute_process(COMMAND "${pivotrix_nm}" -D --undefined-only "$ENV{DESTDIR}${pivotrix_library}"
    OUTPUT_VARIABLE imported COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX REPLACE "__w?mem(cpy|move|set)_chk" "" counted "${imported}")
  if(NOT counted MATCHES "__[a-z0-9_]+_chk@")
    list(APPEND pivotrix_override_files "${pivotrix_fortify_override}")
  endif()
  # An override names the library's file as it lies in the package, without the root.
  string(REGEX REPLACE "^/" "" library_in_package "${pivotrix_library}")
  set(overrides "")
  foreach(file IN LISTS pivotrix_override_files)
    file(READ "${file}" text)
    string(CONFIGURE "${text}" text @ONLY)
    string(APPEND overrides "${text}")
  endforeach()
  message(STATUS "Installing: $ENV{DESTDIR}${pivotrix_overrides}")
  file(WRITE "$ENV{DESTDIR}${pivotrix_overrides}" "${overrides}")
]] COMPONENT liborvellegames_runtime)

# The Debian packages, one per install component, as a distribution splits a library from
# its users: liborvellegames2 (the shared library, and its message catalogue),
# liborvellegames-dev (what a game is built with) and pivotrix (the game, on
# liborvellegames2 of the same build).
#
# Depends: the shared libraries each program links (dpkg-shlibdeps); the library's also
# espeak-ng's library, the voice it falls back on: without either voice a game cannot
# speak and ends at once. Both speech libraries are loaded at run time, so
# dpkg-shlibdeps cannot see them. The game's Recommends: Speech Dispatcher with its client library
# and its espeak-ng voice (the game's first choice, which a player may run with another
# voice), and xdg-open, which the "donate" entry needs to open the browser. Suggests:
# brltty, through which the game writes to a braille display (with BrlAPI's client
# library, which brltty depends on and the game loads at run time when it is there).
set(CPACK_PACKAGE_NAME pivotrix)
set(CPACK_PACKAGE_VENDOR "${PIVOTRIX_VENDOR}")
set(CPACK_PACKAGE_CONTACT "${PIVOTRIX_MAINTAINER}")
# Each description's first line is its package's summary.
set(CPACK_DEBIAN_PIVOTRIX_DESCRIPTION "\
audio puzzle game played entirely by ear
Pivotrix is a puzzle game for players who play by ear, blind players first of
all. Nothing is shown on screen: every word is spoken through Speech Dispatcher
or the system voice, espeak-ng, and everything else is a sound.

The digits 1 to 9 are shuffled into a row. Move a cursor along the row with the
arrow keys and hear the digit under it; Enter reverses the row from the cursor
to its end. Put the row in order in as few flips and as little time as you can.

The game needs a graphical desktop session: it opens a blank window, which
must have the keyboard focus to take the keys. When no voice is heard, check
the sound and the focus, then try the command spd-say hello: if Speech
Dispatcher is silent too, install speech-dispatcher-espeak-ng or set it up with
spd-conf. Without Speech Dispatcher the game speaks through espeak-ng itself.")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${PIVOTRIX_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The game links the library of this build, which dpkg-shlibdeps finds here; the game's
# package names the library's package of this very build itself.
get_target_property(pivotrix_library_dir liborvellegames BINARY_DIR)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${pivotrix_library_dir})
set(CPACK_DEBIAN_PACKAGE_SOURCE pivotrix)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL liborvellegames_runtime liborvellegames_development pivotrix)
# The version of this build, as the packages that depend on each other name it.
set(pivotrix_same_build "(= ${PROJECT_VERSION})")

set(CPACK_DEBIAN_LIBORVELLEGAMES_RUNTIME_PACKAGE_NAME ${PIVOTRIX_LIBRARY_PACKAGE})
set(CPACK_DEBIAN_LIBORVELLEGAMES_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_LIBORVELLEGAMES_RUNTIME_PACKAGE_MULTIARCH same)
set(CPACK_DEBIAN_LIBORVELLEGAMES_RUNTIME_PACKAGE_DEPENDS libespeak-ng1)
set(CPACK_DEBIAN_LIBORVELLEGAMES_RUNTIME_DESCRIPTION "\
shared game library of Orvelle Games' audio games
liborvellegames holds what every audio game of Orvelle Games shares: speech
through Speech Dispatcher or the espeak-ng voice, text on a braille display,
start-up with the sound bank, spoken menus, a text reader, sounds and music,
and settings kept between games.

This package holds the shared library.")
# Its shlibs file tells dpkg-shlibdeps which package a game that links the library needs,
# and the ldconfig trigger refreshes the linker's cache when it is installed or removed.
# (Only that package holds a shared library.)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_LIBORVELLEGAMES_RUNTIME_PACKAGE_CONTROL_EXTRA
  ${PIVOTRIX_PACKAGING_DIR}/liborvellegames-runtime/triggers)
set(CPACK_DEBIAN_LIBORVELLEGAMES_RUNTIME_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_LIBORVELLEGAMES_DEVELOPMENT_PACKAGE_NAME liborvellegames-dev)
set(CPACK_DEBIAN_LIBORVELLEGAMES_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_LIBORVELLEGAMES_DEVELOPMENT_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_LIBORVELLEGAMES_DEVELOPMENT_PACKAGE_DEPENDS
  "${PIVOTRIX_LIBRARY_PACKAGE} ${pivotrix_same_build}")
set(CPACK_DEBIAN_LIBORVELLEGAMES_DEVELOPMENT_DESCRIPTION "\
development files of Orvelle Games' shared game library
liborvellegames holds what every audio game of Orvelle Games shares: speech
through Speech Dispatcher or the espeak-ng voice, text on a braille display,
start-up with the sound bank, spoken menus, a text reader, sounds and music,
and settings kept between games.

This package holds what a game is built against the library with: the headers,
the CMake package (find_package(liborvellegames)) and the pkg-config file, and
the library's reference.")

set(CPACK_DEBIAN_PIVOTRIX_PACKAGE_NAME pivotrix)
set(CPACK_DEBIAN_PIVOTRIX_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PIVOTRIX_PACKAGE_DEPENDS "${PIVOTRIX_LIBRARY_PACKAGE} ${pivotrix_same_build}")
set(CPACK_DEBIAN_PIVOTRIX_PACKAGE_RECOMMENDS
  "speech-dispatcher, speech-dispatcher-espeak-ng, libspeechd2, xdg-utils")
set(CPACK_DEBIAN_PIVOTRIX_PACKAGE_SUGGESTS brltty)
include(CPack)

if(PIVOTRIX_BUILD_TESTS)
  add_test(NAME package.desktop_entry
    COMMAND desktop-file-validate ${PIVOTRIX_PACKAGING_DIR}/${PIVOTRIX_APP_ID}.desktop)
  add_test(NAME package.metainfo
    COMMAND ${PIVOTRIX_PACKAGING_DIR}/validate-metainfo.sh ${PIVOTRIX_METAINFO})
  # groff exits 0 on warnings: any output at all fails the test.
  add_test(NAME package.man_page
    COMMAND sh -c "warnings=$(groff -man -Tutf8 -ww -z \"$1\" 2>&1) && [ -z \"$warnings\" ] \
&& lexgrog \"$1\" || { printf '%s\\n' \"$warnings\"; exit 1; }" sh ${PIVOTRIX_MAN_PAGE})

  # The Debian package, built from an optimised build tree of its own, then installed,
  # played and removed (tests/e2e/test_package.py, an end-to-end module of its own label).
  # Yields the processors to the end-to-end tests, whose game and brltty answer in real time.
  add_test(NAME package.build
    COMMAND nice -n 5 ${PROJECT_SOURCE_DIR}/scripts/package.sh ${PIVOTRIX_PACKAGE_BUILD_DIR})
  set_tests_properties(package.desktop_entry package.metainfo package.man_page package.build
    PROPERTIES LABELS package)
  # Both build on every core (the test builds the package a second time, elsewhere, to
  # compare): they start first, beside the Windows build, before the timed end-to-end
  # tests, and leave no core idle at the end (a fresh clone has no record of test times).
  set_tests_properties(package.build PROPERTIES
    FIXTURES_SETUP pivotrix_package COST 9000 TIMEOUT 600)
  pivotrix_e2e_test(test_package LABEL package TIMEOUT 1500 FIXTURE pivotrix_package)
  set_tests_properties(e2e.test_package PROPERTIES COST 9000)
endif()
