# SPDX-License-Identifier: MIT
# The traced exports, made from the public declarations (see api/call_trace.h):
#   export_names.h     renames each export's body in the api sources: FT_Read -> MirelApi_FT_Read
#   traced_exports.cpp defines each export: it calls its body, then writes the call's trace entry
# Run at configure time by mirel_traced_exports(<output folder> <export names>...), which fails
# when a name of the export set has no declaration in ftd2xx.h or mirelusb.h, or the other way.

# How each declared result reads in the trace.
set(_mirel_result_kind_FT_STATUS CallTrace_Status)
set(_mirel_result_kind_BOOL CallTrace_Bool)
set(_mirel_result_kind_DWORD CallTrace_Number)
set(_mirel_result_kind_FT_HANDLE CallTrace_Handle)

# Untyped arguments shown as texts, with the condition under which they hold one.
set(_mirel_text_FT_OpenEx_pArg1 "Flags == FT_OPEN_BY_SERIAL_NUMBER || Flags == FT_OPEN_BY_DESCRIPTION")

function(mirel_traced_exports output)
  set(_exports ${ARGN})
  set(_declarations "")
  foreach(_header ftd2xx.h mirelusb.h)
    file(READ ${PROJECT_SOURCE_DIR}/include/${_header} _text)
    # Comments out, then one line: the declarations are "RESULT WINAPI NAME(PARAMETERS);".
    string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" "" _text "${_text}")
    string(REGEX REPLACE "//[^\n]*" "" _text "${_text}")
    string(REGEX REPLACE "[ \n\t]+" " " _text "${_text}")
    string(REPLACE ";" "@" _text "${_text}")
    string(REGEX MATCHALL "[A-Z_]+ WINAPI [A-Za-z0-9_]+\\([^)]*\\)@" _found "${_text}")
    list(APPEND _declarations ${_found})
  endforeach()

  set(_names_h "// Generated from ftd2xx.h and mirelusb.h by src/api/traced_exports.cmake.\n#pragma once\n")
  set(_wrappers "// Generated from ftd2xx.h and mirelusb.h by src/api/traced_exports.cmake.\n")
  string(APPEND _wrappers "#include \"api/call_trace.h\"\n#include \"api/export.h\"\n\nextern \"C\" {\n")
  set(_declared "")
  foreach(_declaration IN LISTS _declarations)
    string(REGEX MATCH "^([A-Z_]+) WINAPI ([A-Za-z0-9_]+)\\(([^)]*)\\)@$" _ "${_declaration}")
    set(_result ${CMAKE_MATCH_1})
    set(_name ${CMAKE_MATCH_2})
    string(STRIP "${CMAKE_MATCH_3}" _parameters)
    if(NOT DEFINED _mirel_result_kind_${_result})
      message(FATAL_ERROR "${_name}: the call trace does not know the result type ${_result}")
    endif()
    list(APPEND _declared ${_name})
    # The parameters' names, their list in hex, the arguments in order.
    set(_names "")
    set(_arguments "")
    set(_traced "")
    set(_hex 0)
    set(_index 0)
    if(NOT _parameters STREQUAL "void")
      string(REPLACE "," ";" _parameter_list "${_parameters}")
      foreach(_parameter IN LISTS _parameter_list)
        string(REGEX MATCH "([A-Za-z0-9_]+)$" _parameter_name "${_parameter}")
        list(APPEND _names "\"${_parameter_name}\"")
        list(APPEND _arguments ${_parameter_name})
        if(DEFINED _mirel_text_${_name}_${_parameter_name})
          list(APPEND _traced "CallTraceText{${_parameter_name}, ${_mirel_text_${_name}_${_parameter_name}}}")
        else()
          list(APPEND _traced ${_parameter_name})
        endif()
        if(_parameter_name MATCHES "Flags|Mask|Code|Status|Event")
          math(EXPR _hex "${_hex} | (1 << ${_index})")
        endif()
        math(EXPR _index "${_index} + 1")
      endforeach()
    endif()
    list(JOIN _names ", " _names)
    list(JOIN _arguments ", " _call_arguments)
    set(_trace_arguments "")
    if(_arguments)
      list(JOIN _traced ", " _trace_arguments)
      set(_trace_arguments ", ${_trace_arguments}")
      set(_names_argument "kNames")
      set(_names_table "    static const char* const kNames[] = {${_names}};\n")
    else()
      set(_names_argument "nullptr")
      set(_names_table "")
    endif()
    string(APPEND _names_h "#define ${_name} MirelApi_${_name}\n")
    string(APPEND _wrappers "
${_result} WINAPI MirelApi_${_name}(${_parameters});
MIREL_EXPORT ${_result} WINAPI ${_name}(${_parameters}) {
  const ${_result} result = MirelApi_${_name}(${_call_arguments});
  if (CallTrace_Wanted()) {
${_names_table}    CallTrace_Write(\"${_name}\", ${_mirel_result_kind_${_result}}(result), ${_names_argument}, ${_hex}u${_trace_arguments});
  }
  return result;
}
")
  endforeach()
  string(APPEND _wrappers "\n}  // extern \"C\"\n")

  foreach(_name IN LISTS _exports)
    if(NOT _name IN_LIST _declared)
      message(FATAL_ERROR "${_name} is in src/api/exports.txt but not declared in ftd2xx.h or mirelusb.h")
    endif()
  endforeach()
  foreach(_name IN LISTS _declared)
    if(NOT _name IN_LIST _exports)
      message(FATAL_ERROR "${_name} is declared in ftd2xx.h or mirelusb.h but not in src/api/exports.txt")
    endif()
  endforeach()

  # Written only when they change, so that configuring again rebuilds nothing.
  file(CONFIGURE OUTPUT ${output}/api/export_names.h CONTENT "${_names_h}" @ONLY)
  file(CONFIGURE OUTPUT ${output}/api/traced_exports.cpp CONTENT "${_wrappers}" @ONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/include/ftd2xx.h ${PROJECT_SOURCE_DIR}/include/mirelusb.h)
endfunction()
