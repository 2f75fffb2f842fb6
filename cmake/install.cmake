# SPDX-License-Identifier: MIT
# What `cmake --install` puts in place: the tool, the two static libraries, the public
# headers, the manual pages, the licence, a pkg-config file and a CMake package. Installed
# files carry the project name "conhue" so that nothing collides with other software in a
# shared prefix; inside the build tree the targets and their outputs keep their own names.
#
# The pkg-config file and the CMake package find everything relative to their own place, so
# an installation can be moved, installed with `--prefix` or staged with DESTDIR.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(CONHUE_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
set(CONHUE_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/conhue)
set(CONHUE_HEADER_DIR ${CMAKE_INSTALL_INCLUDEDIR}/conhue)
set(CONHUE_MAN1_DIR ${CMAKE_INSTALL_MANDIR}/man1)
set(CONHUE_MAN3_DIR ${CMAKE_INSTALL_MANDIR}/man3)
set(CONHUE_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/conhue)
set(CONHUE_INSTALL_DIRS ${CMAKE_INSTALL_BINDIR} ${CONHUE_PKGCONFIG_DIR} ${CONHUE_CMAKE_DIR}
                        ${CONHUE_HEADER_DIR} ${CONHUE_MAN1_DIR} ${CONHUE_MAN3_DIR} ${CONHUE_DOC_DIR})

# Every directory an install may create below the prefix, parents included, so that the
# uninstall can take away the ones this install created and nothing else.
set(CONHUE_CREATED_DIR_CANDIDATES)
foreach(dir IN LISTS CONHUE_INSTALL_DIRS)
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
    list(APPEND CONHUE_CREATED_DIR_CANDIDATES "${partial}")
  endforeach()
endforeach()
list(REMOVE_DUPLICATES CONHUE_CREATED_DIR_CANDIDATES)
set(CONHUE_CREATED_DIRS_RECORD ${CMAKE_BINARY_DIR}/install_created_dirs.txt)

# First of all install rules: note which directories are not there yet.
install(CODE "set(CONHUE_CREATED_DIR_CANDIDATES \"${CONHUE_CREATED_DIR_CANDIDATES}\")
set(CONHUE_CREATED_DIRS_RECORD \"${CONHUE_CREATED_DIRS_RECORD}\")")
install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/record_created_dirs.cmake)

install(PROGRAMS $<TARGET_FILE:designer> DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME conhue)
install(FILES $<TARGET_FILE:console> DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RENAME libconhue-console.a)
install(FILES $<TARGET_FILE:platform> DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RENAME libconhue-platform.a)
install(FILES ${CMAKE_SOURCE_DIR}/console/console.h ${CMAKE_SOURCE_DIR}/console/platform.h
              ${CONHUE_VERSION_HEADER}
        DESTINATION ${CONHUE_HEADER_DIR})
include(${CMAKE_CURRENT_LIST_DIR}/install_man.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/install_licence.cmake)

# pkg-config: the prefix is worked out from where the .pc file lies.
if(IS_ABSOLUTE "${CONHUE_PKGCONFIG_DIR}")
  set(CONHUE_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH pc_to_prefix "/prefix/${CONHUE_PKGCONFIG_DIR}" "/prefix")
  string(REGEX REPLACE "/$" "" pc_to_prefix "${pc_to_prefix}")
  set(CONHUE_PC_PREFIX "\${pcfiledir}/${pc_to_prefix}")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/conhue.pc.in ${CMAKE_BINARY_DIR}/conhue.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/conhue.pc DESTINATION ${CONHUE_PKGCONFIG_DIR})

# The CMake package: imported targets conhue::console and conhue::platform.
configure_package_config_file(
  ${CMAKE_CURRENT_LIST_DIR}/conhueConfig.cmake.in ${CMAKE_BINARY_DIR}/conhueConfig.cmake
  INSTALL_DESTINATION ${CONHUE_CMAKE_DIR}
  PATH_VARS CMAKE_INSTALL_LIBDIR CMAKE_INSTALL_INCLUDEDIR)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/conhueConfigVersion.cmake
                                 VERSION ${CONHUE_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/conhueConfig.cmake ${CMAKE_BINARY_DIR}/conhueConfigVersion.cmake
        DESTINATION ${CONHUE_CMAKE_DIR})

# `cmake --build BUILD --target uninstall` (and `make uninstall`) removes what the last
# install from this build folder put in place, honouring DESTDIR like the install.
add_custom_target(
  uninstall
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${CMAKE_BINARY_DIR}/install_manifest.txt
          -DCREATED_DIRS_RECORD=${CONHUE_CREATED_DIRS_RECORD}
          -P ${CMAKE_CURRENT_LIST_DIR}/uninstall.cmake
  COMMENT "Removing the installed files"
  VERBATIM)
