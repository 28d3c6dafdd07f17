# SPDX-License-Identifier: GPL-3.0-or-later
# The game as a web site (scripts/web.sh): BUILD/site/ holds index.html, the program
# (pivotrix.js, pivotrix.wasm) and its files (pivotrix.data: sounds/, files/ and the
# catalogues in locale/, read from the page's file system at /), all static files.
set(PIVOTRIX_SITE_DIR ${PROJECT_BINARY_DIR}/site)
set_target_properties(pivotrix PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PIVOTRIX_SITE_DIR})
# The page's own script keeps the player's choices and tells the end of the game; the
# program's memory grows with the sounds; exit() ends the runtime so the page hears of it.
target_link_options(pivotrix PRIVATE -fexceptions -sALLOW_MEMORY_GROWTH -sEXIT_RUNTIME
  -sEXPORTED_RUNTIME_METHODS=FS
  "SHELL:--preload-file ${PROJECT_SOURCE_DIR}/sounds@/sounds"
  "SHELL:--preload-file ${PROJECT_SOURCE_DIR}/files@/files"
  "SHELL:--preload-file ${ORVELLE_CATALOGUE_BUILD_DIR}@/locale")
set_property(TARGET pivotrix APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/sounds
  ${PROJECT_SOURCE_DIR}/files)
add_dependencies(pivotrix pivotrix_catalogues liborvellegames_catalogues)
set(PIVOTRIX_VERSION ${PROJECT_VERSION})
configure_file(${CMAKE_CURRENT_LIST_DIR}/index.html.in ${PIVOTRIX_SITE_DIR}/index.html @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/page.js ${PIVOTRIX_SITE_DIR}/page.js COPYONLY)
