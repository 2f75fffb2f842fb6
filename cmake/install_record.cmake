# SPDX-License-Identifier: MIT
# The record an install leaves inside its prefix (RECORD_DIR/installed_files.txt under
# DESTDIR and the prefix): one line per installed file ("file PATH") and per directory the
# install created ("dir PATH"), paths relative to the prefix. A later install into the same
# place adds to it, so the record covers every install there, and uninstall.cmake needs
# nothing but the prefix and DESTDIR to take it all away again, build folder or not.
set(CONHUE_INSTALL_RECORD_NAME installed_files.txt)

# First of the install rules: notes which directories are not there yet, of the prefix and
# its parents and of `dirs` (relative to the prefix, parents included).
function(conhue_install_record_begin dirs)
  set(candidates)
  foreach(dir IN LISTS dirs)
    if(IS_ABSOLUTE "${dir}")
      continue()
    endif()
    set(partial "")
    string(REPLACE "/" ";" parts "${dir}")
    foreach(part IN LISTS parts)
      if(partial)
        set(partial "${partial}/${part}")
      else()
        set(partial "${part}")
      endif()
      list(APPEND candidates "${partial}")
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES candidates)
  install(CODE "
set(conhue_root \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
set(conhue_created_dirs)
set(conhue_dir \"\${conhue_root}\")
while(NOT IS_DIRECTORY \"\${conhue_dir}\" AND NOT conhue_dir STREQUAL \"/\" AND NOT conhue_dir STREQUAL \"\")
  list(APPEND conhue_created_dirs \"\${conhue_dir}\")
  get_filename_component(conhue_dir \"\${conhue_dir}\" DIRECTORY)
endwhile()
foreach(conhue_candidate IN ITEMS ${candidates})
  if(NOT IS_DIRECTORY \"\${conhue_root}/\${conhue_candidate}\")
    list(APPEND conhue_created_dirs \"\${conhue_root}/\${conhue_candidate}\")
  endif()
endforeach()
")
endfunction()

# Last of the install rules: writes the record from what this install put in place and what
# the record there already held.
function(conhue_install_record_end record_dir)
  set(record_script ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/write_install_record.cmake)
  install(CODE "set(conhue_record_path \"${record_dir}/${CONHUE_INSTALL_RECORD_NAME}\")")
  install(SCRIPT ${record_script})
endfunction()
