# SPDX-License-Identifier: MIT
# Runs at install time (see install_record.cmake), in the install script's own scope, twice:
# first (conhue_record_step "begin") to record the directories that are not there yet, last
# ("end") to record every file this install wrote (CMAKE_INSTALL_MANIFEST_FILES). Each time
# the record there already held is kept.
#
# DESTDIR may be relative, to the folder the install runs in, as CMake itself takes it; it
# need not exist yet.
cmake_policy(PUSH)
cmake_policy(VERSION 3.16)
get_filename_component(conhue_root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
set(record "${conhue_root}/${conhue_record_path}")
set(entries)
if(EXISTS "${record}")
  file(STRINGS "${record}" entries)
endif()

if(conhue_record_step STREQUAL "begin")
  # The prefix and its parents up to the first one there, as paths relative to the prefix
  # ("." and ".."): the record names nothing outside the prefix but directories an install
  # created, which an uninstall removes only when they are empty.
  set(dir "${conhue_root}")
  while(NOT IS_DIRECTORY "${dir}")
    file(RELATIVE_PATH relative "${conhue_root}" "${dir}")
    if(relative STREQUAL "")
      set(relative ".")
    endif()
    list(APPEND entries "dir ${relative}")
    get_filename_component(parent "${dir}" DIRECTORY)
    if(parent STREQUAL dir)
      break()
    endif()
    set(dir "${parent}")
  endwhile()
  foreach(candidate IN LISTS conhue_record_candidates)
    if(NOT IS_DIRECTORY "${conhue_root}/${candidate}")
      list(APPEND entries "dir ${candidate}")
    endif()
  endforeach()
else()
  foreach(installed IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
    # Listed below the prefix; older versions of CMake put DESTDIR in front.
    set(path "${installed}")
    if(NOT "$ENV{DESTDIR}" STREQUAL "")
      string(FIND "${path}" "$ENV{DESTDIR}" at)
      if(at EQUAL 0)
        string(LENGTH "$ENV{DESTDIR}" length)
        string(SUBSTRING "${path}" ${length} -1 path)
      endif()
    endif()
    file(RELATIVE_PATH relative "${CMAKE_INSTALL_PREFIX}" "${path}")
    if(IS_ABSOLUTE "${relative}" OR relative MATCHES "^\\.\\.")
      message(WARNING "${path} lies outside the prefix: make uninstall will leave it")
      continue()
    endif()
    list(APPEND entries "file ${relative}")
  endforeach()
endif()

list(REMOVE_DUPLICATES entries)
list(SORT entries)
string(REPLACE ";" "\n" content "${entries}")
message(STATUS "Recording: ${record}")
file(WRITE "${record}" "${content}\n")
cmake_policy(POP)
