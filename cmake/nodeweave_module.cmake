# The module SDK's build support: the framework as a static library
# (nw_framework), and nw_add_module, which makes a module library of it.
#
#   nw_add_module(<name> SOURCES <file>... [NO_EXCEPTIONS]
#                 [NAME <module name>] [VERSION <a.b[.c[.d]]>] [DESCRIPTION <text>])
#
# Adds a module library named <name> (<name>.dll on Windows, <name>.so
# elsewhere). It holds its own copy of the framework, with its own statics, and
# exports exactly getModuleProperties (ordinal 1) and makeModule (ordinal 2),
# with undecorated C names; every other symbol stays inside. Code and data that
# nothing reaches are left out. On Windows it links the C++ runtime in, so it
# loads with nothing beside it, carries a version resource made of NAME,
# VERSION and DESCRIPTION, and is stripped, its debug information kept beside
# it in <name>.dll.debug (found by debuggers through its debug link).
#
# NAME and VERSION, where given, reach the module's own sources as the string
# literals NW_MODULE_NAME and NW_MODULE_VERSION, and the rest of the project as
# the target properties of the same names: a module names them once, in this call.
#
# NO_EXCEPTIONS builds the module and its copy of the framework without C++
# exceptions, for code that throws none: on Windows the library then leaves
# out the runtime's unwinder, its demangler and its thread library, and is a
# fraction of the size. Without it, the framework stops every exception at
# the entry points.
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

# A static library of the framework's sources, as every module's copy is built.
function(_nw_framework_library target)
  add_library(${target} STATIC
    ${NW_FRAMEWORK_DIR}/audio_module_base.cpp
    ${NW_FRAMEWORK_DIR}/audio_pin.cpp
    ${NW_FRAMEWORK_DIR}/enum_list_iterator.cpp
    ${NW_FRAMEWORK_DIR}/gui_module_base.cpp
    ${NW_FRAMEWORK_DIR}/gui_plug_ref.cpp)
  target_include_directories(${target} PUBLIC ${NW_FRAMEWORK_INCLUDE_DIR})
  target_compile_features(${target} PUBLIC cxx_std_20)
  # Each function and object in a section of its own, for the linker to drop.
  target_compile_options(${target} PUBLIC -ffunction-sections -fdata-sections)
  set_target_properties(${target} PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    # Keep floats out of the x87 unit, which would quieten signalling NaNs that
    # must reach the host bit for bit.
    target_compile_options(${target} PUBLIC -msse2 -mfpmath=sse)
  endif()
  if(WIN32)
    # Keeps working when the host calls in with a 4-byte aligned stack.
    target_compile_options(${target} PUBLIC -mstackrealign)
  endif()
endfunction()

if(NOT TARGET nw_framework)
  _nw_framework_library(nw_framework)
endif()

function(nw_add_module name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "NO_EXCEPTIONS" "NAME;VERSION;DESCRIPTION" "SOURCES")
  add_library(${name} MODULE ${arg_SOURCES} ${NW_FRAMEWORK_DIR}/module_entry.cpp)
  set_property(GLOBAL APPEND PROPERTY NW_MODULE_TARGETS ${name})
  set(framework nw_framework)
  if(arg_NO_EXCEPTIONS)
    set(framework nw_framework_no_exceptions)
    if(NOT TARGET ${framework})
      _nw_framework_library(${framework})
      # Without exceptions nothing unwinds: no unwind tables either (a
      # debugger reads the frames from the debug information).
      target_compile_options(${framework} PUBLIC -fno-exceptions -fno-asynchronous-unwind-tables)
      if(WIN32)
        target_sources(${framework} INTERFACE ${NW_FRAMEWORK_DIR}/no_exceptions_runtime.cpp)
      endif()
    endif()
  endif()
  target_link_libraries(${name} PRIVATE ${framework})
  foreach(field NAME VERSION)
    if(DEFINED arg_${field})
      target_compile_definitions(${name} PRIVATE NW_MODULE_${field}="${arg_${field}}")
      set_property(TARGET ${name} PROPERTY NW_MODULE_${field} "${arg_${field}}")
    endif()
  endforeach()
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_link_options(${name} PRIVATE -Wl,--gc-sections)
  if(WIN32)
    target_sources(${name} PRIVATE ${NW_FRAMEWORK_DIR}/dll_main.cpp
                                   ${NW_FRAMEWORK_DIR}/module_exports.def)
    target_link_options(${name} PRIVATE -static -Wl,--no-undefined)
    if(arg_VERSION)
      _nw_version_resource(${name} "${arg_NAME}" "${arg_VERSION}" "${arg_DESCRIPTION}")
    endif()
    # The library as it ships: stripped, with a link to its debug information.
    add_custom_command(TARGET ${name} POST_BUILD
      COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE_NAME:${name}> $<TARGET_FILE_NAME:${name}>.debug
      COMMAND ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=$<TARGET_FILE_NAME:${name}>.debug
              $<TARGET_FILE_NAME:${name}>
      WORKING_DIRECTORY $<TARGET_FILE_DIR:${name}>
      VERBATIM)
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
