# SPDX-License-Identifier: MIT
# The record an install leaves inside its prefix (RECORD_DIR/installed_files.txt under
# DESTDIR and the prefix): one line per installed file ("file PATH") and per directory the
# install created ("dir PATH"), paths relative to the prefix. A later install into the same
# place adds to it, so the record covers every install there, and uninstall.cmake needs
# nothing but the prefix and DESTDIR to take it all away again, build folder or not.
#
# The directories are recorded before the first file is copied: an install that fails half
# way has still noted the directories it created, and a retry, which finds them there, keeps
# them in the record.
set(CONHUE_INSTALL_RECORD_NAME installed_files.txt)

# First of the install rules: records which directories are not there yet, of the prefix and
# its parents (DESTDIR's own included) and of `dirs` (relative to the prefix, parents
# included).
function(conhue_install_record_begin dirs record_dir)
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
set(conhue_record_step begin)
set(conhue_record_path \"${record_dir}/${CONHUE_INSTALL_RECORD_NAME}\")
set(conhue_record_candidates \"${candidates}\")
")
  install(SCRIPT ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/write_install_record.cmake)
endfunction()

# Last of the install rules: adds the files this install put in place to the record.
function(conhue_install_record_end record_dir)
  install(CODE "
set(conhue_record_step end)
set(conhue_record_path \"${record_dir}/${CONHUE_INSTALL_RECORD_NAME}\")
")
  install(SCRIPT ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/write_install_record.cmake)
endfunction()
