# SPDX-License-Identifier: MIT
# The manual: conhue(1) for the tool; conhue(3), the library's overview, with a page for
# each function of the two public headers, most of them one-line links (.so) to the page
# of their group, so that `man con_window` and `man VioWrtCharStrAtt` find them.
file(GLOB CONHUE_MAN1_PAGES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/man/*.1)
file(GLOB CONHUE_MAN3_PAGES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/man/*.3)
install(FILES ${CONHUE_MAN1_PAGES} DESTINATION ${CONHUE_MAN1_DIR})
install(FILES ${CONHUE_MAN3_PAGES} DESTINATION ${CONHUE_MAN3_DIR})
