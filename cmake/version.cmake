# SPDX-License-Identifier: MIT
# The version header: CONHUE_VERSION split into its three numbers and written into
# conhue_version.h in the build folder, which console.h includes from beside itself (the
# install puts the two side by side) or through the console target's include path.
if(NOT CONHUE_VERSION MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)$")
  message(FATAL_ERROR "CONHUE_VERSION must be MAJOR.MINOR.PATCH, not '${CONHUE_VERSION}'")
endif()
set(CONHUE_VERSION_MAJOR ${CMAKE_MATCH_1})
set(CONHUE_VERSION_MINOR ${CMAKE_MATCH_2})
set(CONHUE_VERSION_PATCH ${CMAKE_MATCH_3})

set(CONHUE_GENERATED_INCLUDE_DIR ${CMAKE_BINARY_DIR}/generated)
set(CONHUE_VERSION_HEADER ${CONHUE_GENERATED_INCLUDE_DIR}/conhue_version.h)
configure_file(${CMAKE_SOURCE_DIR}/console/conhue_version.h.in ${CONHUE_VERSION_HEADER} @ONLY)
