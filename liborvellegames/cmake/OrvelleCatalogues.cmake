# SPDX-License-Identifier: GPL-3.0-or-later
# Message catalogues, the gettext way: a folder of one <language>.po per
# language, listed one a line in its LINGUAS, compiled by msgfmt into
# ORVELLE_CATALOGUE_BUILD_DIR/<language>/LC_MESSAGES/<domain>.mo and installed
# into ORVELLE_CATALOGUE_INSTALL_DIR. A game calls orvelle_add_catalogues for
# its own domain as the library does for its own.
#
# ORVELLE_CATALOGUE_BUILD_DIR: the locale/ folder beside the game's program in
# the build tree, where the library looks first (default: locale/ at the top
# of the build tree). ORVELLE_CATALOGUE_INSTALL_DIR: the GNU locale directory
# (share/locale), or the folder beside the program where it is installed alone.
# ORVELLE_CATALOGUE_COMPONENT: the install component the catalogues join.
# Installed with the library's CMake package, so that a game built against an
# install compiles its catalogues the same way; msgfmt is needed only then.

function(orvelle_add_catalogues domain po_dir)
  find_program(ORVELLE_MSGFMT msgfmt REQUIRED)
  include(GNUInstallDirs)
  if(NOT ORVELLE_CATALOGUE_BUILD_DIR)
    set(ORVELLE_CATALOGUE_BUILD_DIR ${CMAKE_BINARY_DIR}/locale)
  endif()
  if(NOT ORVELLE_CATALOGUE_INSTALL_DIR)
    set(ORVELLE_CATALOGUE_INSTALL_DIR ${CMAKE_INSTALL_LOCALEDIR})
  endif()
  set(component)
  if(ORVELLE_CATALOGUE_COMPONENT)
    set(component COMPONENT ${ORVELLE_CATALOGUE_COMPONENT})
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${po_dir}/LINGUAS)
  file(STRINGS ${po_dir}/LINGUAS languages REGEX "^[^#]")
  set(catalogues)
  foreach(language IN LISTS languages)
    string(STRIP "${language}" language)
    set(folder ${ORVELLE_CATALOGUE_BUILD_DIR}/${language}/LC_MESSAGES)
    # --check: a translation whose placeholders or plural forms do not fit
    # its text fails the build.
    add_custom_command(OUTPUT ${folder}/${domain}.mo
      COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
      COMMAND ${ORVELLE_MSGFMT} --check -o ${folder}/${domain}.mo ${po_dir}/${language}.po
      DEPENDS ${po_dir}/${language}.po
      VERBATIM)
    list(APPEND catalogues ${folder}/${domain}.mo)
    install(FILES ${folder}/${domain}.mo
      DESTINATION ${ORVELLE_CATALOGUE_INSTALL_DIR}/${language}/LC_MESSAGES ${component})
  endforeach()
  add_custom_target(${domain}_catalogues ALL DEPENDS ${catalogues})
endfunction()
