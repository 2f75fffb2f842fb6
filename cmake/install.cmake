# SPDX-License-Identifier: MIT
# What `cmake --install` puts in place: the tool, the shared library and the static ones, the
# public headers, the manual pages, the licence and changes, the examples, a pkg-config file
# and a CMake package. Installed files carry the project name "conhue" so that nothing
# collides with other software in a shared prefix; inside the build tree the targets and
# their outputs keep their own names.
#
# The pkg-config file and the CMake package find everything relative to their own place, so
# an installation can be moved, installed with `--prefix` or staged with DESTDIR. Each install
# leaves a list of what it put in place inside the prefix (install_record.cmake), from which
# `make uninstall` takes it away again.
# The documentation under the package's name, not the build's project name.
if(NOT CMAKE_INSTALL_DOCDIR)
  set(CMAKE_INSTALL_DOCDIR share/doc/conhue)
endif()
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(CONHUE_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
set(CONHUE_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/conhue)
set(CONHUE_HEADER_DIR ${CMAKE_INSTALL_INCLUDEDIR}/conhue)
set(CONHUE_MAN1_DIR ${CMAKE_INSTALL_MANDIR}/man1)
set(CONHUE_MAN3_DIR ${CMAKE_INSTALL_MANDIR}/man3)
set(CONHUE_DOC_DIR ${CMAKE_INSTALL_DOCDIR})
set(CONHUE_EXAMPLES_DIR ${CONHUE_DOC_DIR}/examples)
set(CONHUE_RECORD_DIR ${CMAKE_INSTALL_DATADIR}/conhue)

# Every directory the install may create below the prefix, so that the record can tell which
# ones were not there before.
set(CONHUE_INSTALL_DIRS
    ${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_LIBDIR} ${CONHUE_PKGCONFIG_DIR} ${CONHUE_CMAKE_DIR}
    ${CONHUE_HEADER_DIR} ${CONHUE_MAN1_DIR} ${CONHUE_MAN3_DIR} ${CONHUE_EXAMPLES_DIR}
    ${CONHUE_RECORD_DIR})
include(${CMAKE_CURRENT_LIST_DIR}/install_record.cmake)
conhue_install_record_begin("${CONHUE_INSTALL_DIRS}" ${CONHUE_RECORD_DIR})

install(PROGRAMS $<TARGET_FILE:designer> DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME conhue)

# libconhue.so.1.x.y with its soname link libconhue.so.1 and the link libconhue.so that -lconhue
# finds; libconhue.a, and the console and its backend apart.
install(TARGETS conhue_shared LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS conhue_static ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES $<TARGET_FILE:console> DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RENAME libconhue-console.a)
install(FILES $<TARGET_FILE:platform> DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RENAME libconhue-platform.a)

install(FILES ${CONHUE_PUBLIC_HEADERS} DESTINATION ${CONHUE_HEADER_DIR})
include(${CMAKE_CURRENT_LIST_DIR}/install_man.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/install_licence.cmake)

# The examples with a Makefile (pkg-config) and a CMake recipe (find_package) that build them
# against the installed library.
install(FILES ${CMAKE_SOURCE_DIR}/examples/hello.c ${CMAKE_SOURCE_DIR}/examples/log_window.c
              ${CMAKE_SOURCE_DIR}/examples/key_viewer.c ${CMAKE_SOURCE_DIR}/examples/shell_out.c
              ${CMAKE_SOURCE_DIR}/examples/Makefile ${CMAKE_SOURCE_DIR}/examples/CMakeLists.txt
        DESTINATION ${CONHUE_EXAMPLES_DIR})

# pkg-config: the prefix is worked out from where the .pc file lies. The terminfo library is
# listed by its libraries for static links only (see conhue.pc.in).
if(IS_ABSOLUTE "${CONHUE_PKGCONFIG_DIR}")
  set(CONHUE_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH pc_to_prefix "/prefix/${CONHUE_PKGCONFIG_DIR}" "/prefix")
  string(REGEX REPLACE "/$" "" pc_to_prefix "${pc_to_prefix}")
  set(CONHUE_PC_PREFIX "\${pcfiledir}/${pc_to_prefix}")
endif()
set(CONHUE_PC_PRIVATE_LIBS)
foreach(dir IN LISTS TERMINFO_LIBRARY_DIRS)
  string(APPEND CONHUE_PC_PRIVATE_LIBS "-L${dir} ")
endforeach()
foreach(library IN LISTS TERMINFO_LIBRARIES)
  string(APPEND CONHUE_PC_PRIVATE_LIBS "-l${library} ")
endforeach()
string(STRIP "${CONHUE_PC_PRIVATE_LIBS}" CONHUE_PC_PRIVATE_LIBS)
configure_file(${CMAKE_CURRENT_LIST_DIR}/conhue.pc.in ${CMAKE_BINARY_DIR}/conhue.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/conhue.pc DESTINATION ${CONHUE_PKGCONFIG_DIR})

# The CMake package: imported targets conhue::conhue (shared, or static on request),
# conhue::conhue_shared, conhue::conhue_static, conhue::console and conhue::platform.
set(CONHUE_SHARED_LIBRARY_FILE
    ${CMAKE_SHARED_LIBRARY_PREFIX}conhue${CMAKE_SHARED_LIBRARY_SUFFIX}.${CONHUE_VERSION})
set(CONHUE_SHARED_LIBRARY_SONAME
    ${CMAKE_SHARED_LIBRARY_PREFIX}conhue${CMAKE_SHARED_LIBRARY_SUFFIX}.${CONHUE_SOVERSION})
configure_package_config_file(
  ${CMAKE_CURRENT_LIST_DIR}/conhueConfig.cmake.in ${CMAKE_BINARY_DIR}/conhueConfig.cmake
  INSTALL_DESTINATION ${CONHUE_CMAKE_DIR}
  PATH_VARS CMAKE_INSTALL_LIBDIR CMAKE_INSTALL_INCLUDEDIR)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/conhueConfigVersion.cmake
                                 VERSION ${CONHUE_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/conhueConfig.cmake ${CMAKE_BINARY_DIR}/conhueConfigVersion.cmake
        DESTINATION ${CONHUE_CMAKE_DIR})

# `cmake --build BUILD --target uninstall` removes what was installed under this build's
# prefix (the same as `make uninstall`, which needs no build folder).
add_custom_target(
  uninstall
  COMMAND ${CMAKE_COMMAND} -DPREFIX=${CMAKE_INSTALL_PREFIX}
          -DRECORD=${CONHUE_RECORD_DIR}/${CONHUE_INSTALL_RECORD_NAME}
          -P ${CMAKE_CURRENT_LIST_DIR}/uninstall.cmake
  COMMENT "Removing the installed files"
  VERBATIM)
