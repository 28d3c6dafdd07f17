# SPDX-License-Identifier: GPL-3.0-or-later
# What differs between the two Windows packages (CPACK_PROJECT_CONFIG_FILE).
if(CPACK_GENERATOR STREQUAL "ZIP")
  # The zip is named by version; the one folder in it is the game's own name.
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  set(CPACK_PACKAGING_INSTALL_PREFIX /Pivotrix)
endif()
