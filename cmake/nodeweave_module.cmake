# The module SDK's build support: the framework as a static library
# (nw_framework), and nw_add_module, which makes a module library of it.
#
#   nw_add_module(<name> SOURCES <file>...
#                 [NAME <module name>] [VERSION <a.b[.c[.d]]>] [DESCRIPTION <text>])
#
# Adds a module library named <name> (<name>.dll on Windows, <name>.so
# elsewhere). It holds its own copy of the framework, with its own statics, and
# exports exactly getModuleProperties (ordinal 1) and makeModule (ordinal 2),
# with undecorated C names; every other symbol stays inside. On Windows it
# links the C++ runtime in, so it loads with nothing beside it, and carries a
# version resource made of NAME, VERSION and DESCRIPTION.
if(NOT DEFINED NW_FRAMEWORK_DIR)
  set(NW_FRAMEWORK_DIR ${CMAKE_CURRENT_LIST_DIR}/../framework)       # sources
endif()
if(NOT DEFINED NW_FRAMEWORK_INCLUDE_DIR)
  set(NW_FRAMEWORK_INCLUDE_DIR ${NW_FRAMEWORK_DIR})                   # headers
endif()
set(NW_MODULE_RC_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/module_version.rc.in)

if(WIN32)
  enable_language(RC)
endif()

if(NOT TARGET nw_framework)
  add_library(nw_framework STATIC
    ${NW_FRAMEWORK_DIR}/audio_module_base.cpp
    ${NW_FRAMEWORK_DIR}/audio_pin.cpp
    ${NW_FRAMEWORK_DIR}/enum_list_iterator.cpp
    ${NW_FRAMEWORK_DIR}/gui_module_base.cpp
    ${NW_FRAMEWORK_DIR}/gui_plug_ref.cpp)
  target_include_directories(nw_framework PUBLIC ${NW_FRAMEWORK_INCLUDE_DIR})
  target_compile_features(nw_framework PUBLIC cxx_std_20)
  set_target_properties(nw_framework PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    # Keep floats out of the x87 unit, which would quieten signalling NaNs that
    # must reach the host bit for bit.
    target_compile_options(nw_framework PUBLIC -msse2 -mfpmath=sse)
  endif()
  if(WIN32)
    # Keeps working when the host calls in with a 4-byte aligned stack.
    target_compile_options(nw_framework PUBLIC -mstackrealign)
  endif()
endif()

function(nw_add_module name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "NAME;VERSION;DESCRIPTION" "SOURCES")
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
    target_link_options(${name} PRIVATE -static -Wl,--no-undefined)
    if(arg_VERSION)
      _nw_version_resource(${name} "${arg_NAME}" "${arg_VERSION}" "${arg_DESCRIPTION}")
    endif()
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

# The version resource Windows shows in a file's properties.
function(_nw_version_resource target module_name version description)
  if(NOT module_name)
    set(module_name ${target})
  endif()
  string(REPLACE "." ";" parts "${version}")
  list(LENGTH parts count)
  while(count LESS 4)
    list(APPEND parts 0)
    math(EXPR count "${count} + 1")
  endwhile()
  list(JOIN parts "," NW_RC_VERSION_COMMAS)
  set(NW_RC_VERSION "${version}")
  set(NW_RC_NAME "${module_name}")
  set(NW_RC_FILE "${target}")
  set(NW_RC_DESCRIPTION "${description}")
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${NW_MODULE_RC_TEMPLATE} ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()
