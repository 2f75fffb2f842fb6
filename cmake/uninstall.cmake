# SPDX-License-Identifier: MIT
# Removes what an install put in place: every file of its manifest, then the directories the
# install created (see record_created_dirs.cmake) that are empty now, deepest first.
if(NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "Nothing to uninstall: ${MANIFEST} is missing (install first).")
endif()

file(STRINGS "${MANIFEST}" installed_files)
foreach(file IN LISTS installed_files)
  set(path "$ENV{DESTDIR}${file}")
  if(EXISTS "${path}" OR IS_SYMLINK "${path}")
    message(STATUS "Removing: ${path}")
    file(REMOVE "${path}")
  else()
    message(STATUS "Already gone: ${path}")
  endif()
endforeach()

if(EXISTS "${CREATED_DIRS_RECORD}")
  file(STRINGS "${CREATED_DIRS_RECORD}" created_dirs)
  # A parent sorts before its children, so the reversed order empties children first.
  list(SORT created_dirs)
  list(REVERSE created_dirs)
  foreach(dir IN LISTS created_dirs)
    if(IS_DIRECTORY "${dir}")
      # rmdir removes only an empty directory: whatever else lives there keeps it.
      execute_process(COMMAND rmdir "${dir}" RESULT_VARIABLE kept OUTPUT_QUIET ERROR_QUIET)
      if(kept EQUAL 0)
        message(STATUS "Removing empty directory: ${dir}")
      endif()
    endif()
  endforeach()
  file(REMOVE "${CREATED_DIRS_RECORD}")
endif()
