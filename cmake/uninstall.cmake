# SPDX-License-Identifier: MIT
# Removes everything installed under a prefix (with DESTDIR in front, as the install had it),
# from the record the installs left there (see install_record.cmake): every file, then the
# record, then each directory an install created, deepest first and only when empty, so a
# directory that was there before or holds anything else stays.
#
#   cmake -DPREFIX=/usr/local [-DRECORD=share/conhue/installed_files.txt] -P uninstall.cmake
cmake_minimum_required(VERSION 3.16)
if(NOT PREFIX)
  message(FATAL_ERROR "Give the prefix to uninstall from: -DPREFIX=...")
endif()
if(NOT RECORD)
  set(RECORD share/conhue/installed_files.txt)
endif()
# A relative DESTDIR is taken from the folder this runs in, as the install took it.
get_filename_component(root "$ENV{DESTDIR}${PREFIX}" ABSOLUTE)
set(record "${root}/${RECORD}")
if(NOT EXISTS "${record}")
  message(FATAL_ERROR "Nothing to uninstall: no install record at ${record}")
endif()

file(STRINGS "${record}" entries)
set(dirs)
foreach(entry IN LISTS entries)
  if(NOT entry MATCHES "^(file|dir) (.+)$")
    message(WARNING "Skipping a line the record should not hold: ${entry}")
    continue()
  endif()
  set(kind "${CMAKE_MATCH_1}")
  set(path "${CMAKE_MATCH_2}")
  if(kind STREQUAL "dir")
    # Only ever removed when empty, so the prefix's own parents may be named ("..").
    list(APPEND dirs "${root}/${path}")
    continue()
  endif()
  # Files only below the prefix: a record that names anything else is not followed there.
  if(IS_ABSOLUTE "${path}" OR path MATCHES "(^|/)\\.\\.(/|$)")
    message(WARNING "Skipping a file outside the prefix: ${path}")
    continue()
  endif()
  set(path "${root}/${path}")
  if(EXISTS "${path}" OR IS_SYMLINK "${path}")
    message(STATUS "Removing: ${path}")
    file(REMOVE "${path}")
  else()
    message(STATUS "Already gone: ${path}")
  endif()
endforeach()
file(REMOVE "${record}")

foreach(dir IN LISTS dirs)
  get_filename_component(absolute "${dir}" ABSOLUTE)
  list(APPEND absolute_dirs "${absolute}")
endforeach()
if(absolute_dirs)
  # A parent sorts before its children, so the reversed order empties children first.
  list(REMOVE_DUPLICATES absolute_dirs)
  list(SORT absolute_dirs)
  list(REVERSE absolute_dirs)
  foreach(dir IN LISTS absolute_dirs)
    if(IS_DIRECTORY "${dir}" AND NOT IS_SYMLINK "${dir}")
      # rmdir removes only an empty directory: whatever else lives there keeps it.
      execute_process(COMMAND rmdir "${dir}" RESULT_VARIABLE kept OUTPUT_QUIET ERROR_QUIET)
      if(kept EQUAL 0)
        message(STATUS "Removing empty directory: ${dir}")
      endif()
    endif()
  endforeach()
endif()
