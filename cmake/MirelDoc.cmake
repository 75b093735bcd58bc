# SPDX-License-Identifier: MIT
# The reference with Doxygen (Debian's doxygen): the public headers and the pages of
# doc/reference, made by the default build into build/doc/html (the target `doc`) and installed
# with the development package. The test doxygen_headers makes it once more, apart, and fails on
# any warning; the build's own run reports warnings without failing.
find_program(MIREL_DOXYGEN doxygen)
set(MIREL_DOC_INPUT
  ${PROJECT_SOURCE_DIR}/doc/reference/mainpage.md
  ${PROJECT_SOURCE_DIR}/doc/reference/profiles.md
  ${PROJECT_SOURCE_DIR}/doc/reference/fixed_results.md
  ${PROJECT_SOURCE_DIR}/doc/reference/choices.md
  ${PROJECT_SOURCE_DIR}/include/ftd2xx.h
  ${PROJECT_SOURCE_DIR}/include/mirelusb.h
  ${PROJECT_SOURCE_DIR}/include/mirelsim.h)

# mirel_doxyfile(file output-folder warn-as-error): a Doxyfile that writes the reference into
# output-folder/html.
function(mirel_doxyfile file output warn_as_error)
  set(MIREL_DOC_OUTPUT ${output})
  set(MIREL_DOC_WARN_AS_ERROR ${warn_as_error})
  list(JOIN MIREL_DOC_INPUT " " MIREL_DOC_INPUT_LINE)
  configure_file(${PROJECT_SOURCE_DIR}/doc/Doxyfile.in ${file} @ONLY)
endfunction()

set(MIREL_DOC_OUTPUT ${PROJECT_BINARY_DIR}/doc)
mirel_doxyfile(${PROJECT_BINARY_DIR}/Doxyfile ${MIREL_DOC_OUTPUT} NO)
# A host that builds MirelUsb as a subproject keeps the target name `doc` for itself.
if(MIREL_DOXYGEN AND PROJECT_IS_TOP_LEVEL)
  add_custom_command(OUTPUT ${MIREL_DOC_OUTPUT}/html/index.html
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${MIREL_DOC_OUTPUT}/html
    COMMAND ${MIREL_DOXYGEN} ${PROJECT_BINARY_DIR}/Doxyfile
    DEPENDS ${MIREL_DOC_INPUT} ${PROJECT_SOURCE_DIR}/doc/Doxyfile.in
    COMMENT "The reference in ${MIREL_DOC_OUTPUT}/html" VERBATIM)
  add_custom_target(doc ALL DEPENDS ${MIREL_DOC_OUTPUT}/html/index.html)
endif()
