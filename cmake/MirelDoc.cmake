# SPDX-License-Identifier: MIT
# The reference of the public headers with Doxygen (Debian's doxygen): the target `doc` makes
# build/doc/html; the test doxygen_headers fails on any warning.
find_program(MIREL_DOXYGEN doxygen)
set(MIREL_DOC_OUTPUT ${PROJECT_BINARY_DIR}/doc)
configure_file(${PROJECT_SOURCE_DIR}/doc/Doxyfile.in ${PROJECT_BINARY_DIR}/Doxyfile @ONLY)
# A host that builds MirelUsb as a subproject keeps the target name `doc` for itself.
if(MIREL_DOXYGEN AND PROJECT_IS_TOP_LEVEL)
  add_custom_target(doc COMMAND ${MIREL_DOXYGEN} ${PROJECT_BINARY_DIR}/Doxyfile
    COMMENT "The header reference in ${MIREL_DOC_OUTPUT}/html" VERBATIM)
endif()
