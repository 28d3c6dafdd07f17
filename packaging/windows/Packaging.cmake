# SPDX-License-Identifier: GPL-3.0-or-later
# Installing Pivotrix on Windows and packaging it (scripts/windows.sh runs cpack): a zip
# whose Pivotrix/ folder plays where it is unpacked, and a 64-bit NSIS installer of the
# same files. Everything goes into one folder: the game reads sounds/ and files/ from its
# working directory, which a double-click and the Start-menu shortcut set to that folder,
# and finds its message catalogues in locale/ beside itself.

# The game's packages hold the install component pivotrix; the library's components make
# the SDK zip (make-sdk.cmake.in).
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME pivotrix)

set(PIVOTRIX_VENDOR "Orvelle Games")
set(PIVOTRIX_HOMEPAGE "https://orvelle-games.com/pivotrix/")
set(PIVOTRIX_VERSION ${PROJECT_VERSION})
set(PIVOTRIX_WINDOWS_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})
set(PIVOTRIX_WINDOWS_GENERATED_DIR ${CMAKE_CURRENT_BINARY_DIR}/packaging/windows)

# The player's read-me and the licence, with Windows line ends for any text editor.
configure_file(${PIVOTRIX_WINDOWS_PACKAGING_DIR}/README.txt.in
  ${PIVOTRIX_WINDOWS_GENERATED_DIR}/README.txt @ONLY NEWLINE_STYLE CRLF)
file(READ ${PROJECT_SOURCE_DIR}/COPYING licence)
string(REPLACE "\n" "\r\n" licence "${licence}")
file(CONFIGURE OUTPUT ${PIVOTRIX_WINDOWS_GENERATED_DIR}/LICENSE.txt CONTENT "${licence}" @ONLY)

install(TARGETS pivotrix RUNTIME DESTINATION .)
# The game's own library beside it, as Windows finds a DLL.
install(TARGETS liborvellegames RUNTIME DESTINATION .)
# The DLLs the game loads, named one by one: CMake cannot work them out when it cross-builds.
set(PIVOTRIX_WINDOWS_DLLS SDL2.dll SDL2_mixer.dll libvorbisfile.dll libvorbis.dll libogg.dll
  libintl-8.dll libwinpthread-1.dll)
list(TRANSFORM PIVOTRIX_WINDOWS_DLLS PREPEND ${PIVOTRIX_WINDOWS_DEPS}/bin/)
install(FILES ${PIVOTRIX_WINDOWS_DLLS} DESTINATION .)
# The SDK's bin/ holds them beside the library's DLL, for the games built with it.
install(FILES ${PIVOTRIX_WINDOWS_DLLS} DESTINATION bin COMPONENT liborvellegames_runtime)
# The library's catalogues beside the game too, as its DLL is: the library's own
# component carries them into the SDK.
install(DIRECTORY ${ORVELLE_CATALOGUE_BUILD_DIR}/ DESTINATION locale
  FILES_MATCHING PATTERN liborvellegames.mo)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/sounds ${PROJECT_SOURCE_DIR}/files DESTINATION .)
install(FILES ${PIVOTRIX_WINDOWS_GENERATED_DIR}/README.txt
  ${PIVOTRIX_WINDOWS_GENERATED_DIR}/LICENSE.txt DESTINATION .)
# The dependencies' licences, one file each (scripts/windows-deps.sh gathers them).
file(GLOB PIVOTRIX_WINDOWS_LICENCES ${PIVOTRIX_WINDOWS_DEPS}/share/licenses/*.txt)
install(FILES ${PIVOTRIX_WINDOWS_LICENCES} DESTINATION licenses)

# The library's SDK: liborvellegames-<version>-win64-sdk.zip, the library's install
# components in one folder of that name (scripts/windows.sh runs the script).
get_target_property(PIVOTRIX_LIBRARY_VERSION liborvellegames VERSION)
configure_file(${PIVOTRIX_WINDOWS_PACKAGING_DIR}/make-sdk.cmake.in
  ${PIVOTRIX_WINDOWS_GENERATED_DIR}/make-sdk.cmake @ONLY)

# The game's zip and installer hold the game's component alone.
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};pivotrix;/")
set(CPACK_PACKAGE_NAME Pivotrix)
set(CPACK_PACKAGE_VENDOR "${PIVOTRIX_VENDOR}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Pivotrix, an audio puzzle game played by ear")
set(CPACK_PACKAGE_FILE_NAME pivotrix-${PROJECT_VERSION}-win64)
set(CPACK_PACKAGE_INSTALL_DIRECTORY Pivotrix)
set(CPACK_RESOURCE_FILE_LICENSE ${PIVOTRIX_WINDOWS_GENERATED_DIR}/LICENSE.txt)
set(CPACK_STRIP_FILES ON)
# The zip holds one folder, Pivotrix/ (PerGenerator.cmake names it).
set(CPACK_PROJECT_CONFIG_FILE ${PIVOTRIX_WINDOWS_PACKAGING_DIR}/PerGenerator.cmake)
# The installer's script lines below reach NSIS as they are written.
set(CPACK_VERBATIM_VARIABLES ON)

# A 64-bit installer into Program Files, a Start-menu shortcut that starts the game in its
# folder, and an uninstaller, registered with Windows.
set(CPACK_NSIS_DEFINES "Target amd64-unicode")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_DISPLAY_NAME Pivotrix)
set(CPACK_NSIS_PACKAGE_NAME Pivotrix)
set(CPACK_NSIS_URL_INFO_ABOUT "${PIVOTRIX_HOMEPAGE}")
set(CPACK_NSIS_INSTALLED_ICON_NAME pivotrix.exe)
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_NSIS_CREATE_ICONS_EXTRA [[
  SetOutPath "$INSTDIR"
  CreateShortCut "$SMPROGRAMS\$STARTMENU_FOLDER\Pivotrix.lnk" "$INSTDIR\pivotrix.exe"
]])
set(CPACK_NSIS_DELETE_ICONS_EXTRA [[
  Delete "$SMPROGRAMS\$MUI_TEMP\Pivotrix.lnk"
]])
set(CPACK_GENERATOR "ZIP;NSIS")
include(CPack)
