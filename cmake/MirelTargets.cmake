# Helpers shared by the folders of the build.

# Source file names in location texts and traces are relative to the top of the tree.
add_compile_options(-fmacro-prefix-map=${CMAKE_SOURCE_DIR}/=)

# The export set, read once from src/api/exports.txt: MIREL_EXPORT_NAMES and, for each name,
# MIREL_EXPORT_ARGS_<name> (its number of 32-bit arguments).
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/../src/api/exports.txt _mirel_export_lines REGEX "^[A-Za-z]")
set(MIREL_EXPORT_NAMES "")
foreach(_line IN LISTS _mirel_export_lines)
  string(REGEX MATCH "^([A-Za-z0-9_]+) ([0-9]+)" _ ${_line})
  list(APPEND MIREL_EXPORT_NAMES ${CMAKE_MATCH_1})
  set(MIREL_EXPORT_ARGS_${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
endforeach()

# Links the whole of each static library into a shared one, so that its exports are kept.
function(mirel_link_whole target)
  foreach(_lib IN LISTS ARGN)
    target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${_lib}>")
  endforeach()
endfunction()
