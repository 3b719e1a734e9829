# Writes OUTPUT, the C++ source of the files `modhost new` writes: those of the
# example project in EXAMPLE_DIR (named NAME), each as a raw string literal,
# in the order of FILES. Run by the build (cmake -P) whenever one of them changes.
foreach(variable EXAMPLE_DIR NAME FILES OUTPUT)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "project_template_files.cmake: ${variable} is not set")
  endif()
endforeach()

set(delimiter nw_file)
set(entries "")
string(REPLACE "," ";" files "${FILES}")
foreach(file IN LISTS files)
  file(READ ${EXAMPLE_DIR}/${file} text)
  string(FIND "${text}" ")${delimiter}\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${EXAMPLE_DIR}/${file} holds )${delimiter}\", which ends the literal it goes into")
  endif()
  string(APPEND entries "    {\"${file}\",\n     R\"${delimiter}(${text})${delimiter}\"},\n")
endforeach()

file(CONFIGURE OUTPUT ${OUTPUT} @ONLY CONTENT [[
// Made by project_template_files.cmake from the files of the example project
// @NAME@: edit those, not this.
#include "project_templates.h"

namespace modhost {

namespace {

constexpr TemplateFile files[] = {
@entries@};

} // namespace

const ExampleProject exampleProject = {"@NAME@", files};

} // namespace modhost
]])
