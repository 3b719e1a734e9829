# Checks the version resource that Windows shows in a module DLL's properties,
# read from the file itself with windres, so that it is checked on machines
# where no Windows program runs.
#   cmake -DWINDRES=<windres> "-DMODULES=<dll>|<product name>|<version>;..."
#         -P check_version_resources.cmake
set(failures "")
foreach(module IN LISTS MODULES)
  string(REPLACE "|" ";" fields "${module}")
  list(GET fields 0 library)
  list(GET fields 1 name)
  list(GET fields 2 version)
  execute_process(COMMAND ${WINDRES} --input ${library} --output-format rc
                  OUTPUT_VARIABLE resources ERROR_VARIABLE error RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    list(APPEND failures "${library}: windres could not read its resources: ${error}")
    continue()
  endif()
  # The strings Windows shows: US English, Unicode.
  if(NOT resources MATCHES "BLOCK \"040904b0\"")
    list(APPEND failures "${library}: no string table for US English, Unicode (040904b0)")
    continue()
  endif()
  foreach(field_and_value "ProductName|${name}" "ProductVersion|${version}" "FileVersion|${version}")
    string(REPLACE "|" ";" pair "${field_and_value}")
    list(GET pair 0 field)
    list(GET pair 1 expected)
    if(resources MATCHES "VALUE \"${field}\", \"([^\"]*)\"")
      set(found "${CMAKE_MATCH_1}")
    else()
      set(found "<no ${field}>")
    endif()
    if(NOT found STREQUAL expected)
      list(APPEND failures "${library}: ${field} is '${found}', expected '${expected}'")
    endif()
  endforeach()
  message(STATUS "${library}: version resource checked")
endforeach()

if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "${text}")
endif()
