# SPDX-License-Identifier: MIT
# Runs first at install time: notes which of the directories the install may create are not
# there yet (the prefix itself and its missing parents included), adding them to what earlier
# installs from the same build folder noted. The uninstall removes only these, and only when
# empty: a directory that existed before the install is never taken away.
set(prefix "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(created)
if(EXISTS "${CONHUE_CREATED_DIRS_RECORD}")
  file(STRINGS "${CONHUE_CREATED_DIRS_RECORD}" created)
endif()

set(dir "${prefix}")
while(NOT IS_DIRECTORY "${dir}" AND NOT dir STREQUAL "/" AND NOT dir STREQUAL "")
  list(APPEND created "${dir}")
  get_filename_component(dir "${dir}" DIRECTORY)
endwhile()

foreach(candidate IN LISTS CONHUE_CREATED_DIR_CANDIDATES)
  if(NOT IS_DIRECTORY "${prefix}/${candidate}")
    list(APPEND created "${prefix}/${candidate}")
  endif()
endforeach()

list(REMOVE_DUPLICATES created)
string(REPLACE ";" "\n" lines "${created}")
file(WRITE "${CONHUE_CREATED_DIRS_RECORD}" "${lines}\n")
