# nw_add_module(<name> SOURCES <file>...)
#
# Adds a module library named <name> (<name>.dll on Windows, <name>.so
# elsewhere) from the module's sources. The library holds its own copy of the
# framework and exports exactly getModuleProperties (ordinal 1) and makeModule
# (ordinal 2), with undecorated C names; every other symbol stays inside.
set(NW_FRAMEWORK_DIR ${CMAKE_CURRENT_LIST_DIR}/../framework)

function(nw_add_module name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES")
  add_library(${name} MODULE ${arg_SOURCES} ${NW_FRAMEWORK_DIR}/module_entry.cpp)
  set_property(GLOBAL APPEND PROPERTY NW_MODULE_TARGETS ${name})
  target_link_libraries(${name} PRIVATE nw_framework)
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  if(WIN32)
    target_sources(${name} PRIVATE ${NW_FRAMEWORK_DIR}/dll_main.cpp
                                   ${NW_FRAMEWORK_DIR}/module_exports.def)
    # Keeps working when the host calls in with a 4-byte aligned stack.
    target_compile_options(${name} PRIVATE -mstackrealign)
    target_link_options(${name} PRIVATE -static -Wl,--no-undefined)
  else()
    target_link_options(${name} PRIVATE -Wl,--version-script=${NW_FRAMEWORK_DIR}/module_exports.map)
    # clang leaves its sanitizer runtime to the executable that loads the library.
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
      target_link_options(${name} PRIVATE -Wl,--no-undefined)
    endif()
    set_property(TARGET ${name} APPEND PROPERTY
      LINK_DEPENDS ${NW_FRAMEWORK_DIR}/module_exports.map)
  endif()
endfunction()
