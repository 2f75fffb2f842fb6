# SPDX-License-Identifier: MIT
# The designer's own sources with its main renamed to designer_main, as an object library, so
# that a test or a benchmark can run the whole tool against a platform of its own (the
# recording fake) as often as it likes. Extra sources given after the name are built the
# same way.
function(add_designer_with_renamed_main target)
  file(GLOB designer_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/designer/*.cpp)
  add_library(${target} OBJECT ${designer_sources} ${ARGN})
  target_compile_definitions(${target} PRIVATE main=designer_main)
  target_link_libraries(${target} PUBLIC console)
endfunction()
