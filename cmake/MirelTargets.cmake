# SPDX-License-Identifier: MIT
# Helpers shared by the folders of the build.

# Source file names in location texts and traces are relative to the top of the tree.
add_compile_options(-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=)

# The export set, read once from src/api/exports.txt: MIREL_EXPORT_NAMES and, for each name,
# MIREL_EXPORT_ARGS_<name> (its number of 32-bit arguments).
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/../src/api/exports.txt _mirel_export_lines REGEX "^[A-Za-z]")
set(MIREL_EXPORT_NAMES "")
foreach(_line IN LISTS _mirel_export_lines)
  string(REGEX MATCH "^([A-Za-z0-9_]+) ([0-9]+)" _ ${_line})
  list(APPEND MIREL_EXPORT_NAMES ${CMAKE_MATCH_1})
  set(MIREL_EXPORT_ARGS_${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
endforeach()

# The simulator's control API, read from include/mirelsim.h: MIREL_SIM_EXPORT_NAMES, every name
# declared there with MIRELSIM_API (the libraries on the simulated bus export them beside the set).
set(_mirel_sim_header ${CMAKE_CURRENT_LIST_DIR}/../include/mirelsim.h)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_mirel_sim_header})
file(STRINGS ${_mirel_sim_header} _mirel_sim_lines REGEX "^MIRELSIM_API ")
set(MIREL_SIM_EXPORT_NAMES "")
foreach(_line IN LISTS _mirel_sim_lines)
  string(REGEX MATCH "(MirelSim_[A-Za-z0-9_]+)\\(" _ "${_line}")
  list(APPEND MIREL_SIM_EXPORT_NAMES ${CMAKE_MATCH_1})
endforeach()

# Links the whole of each static library into a shared one, so that its exports are kept.
function(mirel_link_whole target)
  foreach(_lib IN LISTS ARGN)
    target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${_lib}>")
  endforeach()
endfunction()

# The include folder that a library's consumers see: include/ of this tree while it is built
# (also as a subproject), the installed headers' folder once it is installed. Nothing of src/ or
# platform/ reaches a consumer.
function(mirel_public_headers target)
  target_include_directories(${target} PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
    $<INSTALL_INTERFACE:${MIREL_INSTALL_INCLUDEDIR}>)
endfunction()
