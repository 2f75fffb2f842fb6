# SPDX-License-Identifier: MIT
# The licence and the release notes beside the package's documentation.
install(FILES ${CMAKE_SOURCE_DIR}/LICENSE ${CMAKE_SOURCE_DIR}/CHANGELOG.md
        DESTINATION ${CONHUE_DOC_DIR})
