# The module SDK's build support: the framework as a static library
# (nw_framework), and nw_add_module, which makes a module library of it.
#
#   nw_add_module(<name> SOURCES <file>... [NO_EXCEPTIONS] [CHECKED]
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
#
# NW_CHECKED makes every module a checked build: -DNW_CHECKED=ON or OFF, and
# when not given, ON unless CMAKE_BUILD_TYPE is Release or MinSizeRel, so that
# an everyday build is checked and the one that ships is not. CHECKED makes
# one module a checked build whatever NW_CHECKED says. A checked build links a
# checked copy of the framework (nw_framework_checked, or
# nw_framework_no_exceptions_checked; NW_CHECKED is defined for it and for the
# module's sources) that watches the module's use of plug(): an accessor used
# after a later plug() call re-aimed it, two plug() calls with no operation
# between them, a plug operation while no host call into a GUI object is in
# progress, a plug the object never added. The first misuse writes one line,
# "nodeweave module check: ..." naming the plugs and the operation, to
# standard error and stops the module (abort(); on Windows a trap), which
# modhost reports as a crash. Otherwise a checked build behaves as an
# ordinary one, which holds none of this.
#
#   nw_add_module_tests(<name> [TRANSCRIPT <file> STEPS <step>...])
#   nw_add_module_fuzzer(<name> [MISBEHAVING_HOST])
#
# are described where they are defined, below.

# A project configured without a build type is built optimised, with debug
# information.
if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "The build type" FORCE)
endif()

if(NOT DEFINED NW_FRAMEWORK_DIR)
  set(NW_FRAMEWORK_DIR ${CMAKE_CURRENT_LIST_DIR}/../framework)       # sources
endif()
if(NOT DEFINED NW_FRAMEWORK_INCLUDE_DIR)
  set(NW_FRAMEWORK_INCLUDE_DIR ${NW_FRAMEWORK_DIR})                   # headers
endif()
set(NW_MODULE_RC_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/module_version.rc.in)
if(NOT DEFINED NW_HOST_DIR)
  set(NW_HOST_DIR ${CMAKE_CURRENT_LIST_DIR}/../host)                 # the headless host's runtime
endif()
if(NOT DEFINED NW_FUZZ_DRIVER)
  set(NW_FUZZ_DRIVER ${CMAKE_CURRENT_LIST_DIR}/../fuzz/module_fuzzer.cpp)
endif()
# The headless host's runtime and its actions, by folder: what a module fuzzer
# needs of it.
set(NW_HOST_RUNTIME_SOURCES audio_object.cpp call_log.cpp call_names.cpp call_text.cpp callback_routing.cpp gui_object.cpp host.cpp
  module_library.cpp plug_values.cpp)
set(NW_HOST_ACTIONS_SOURCES action_drawing.cpp action_parsing.cpp host_actions.cpp run_command_line.cpp value_draws.cpp)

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

# The copy of the framework a module links: with or without exceptions,
# checked or not, each made once; SUFFIX names a further copy, such as the
# fuzzers' (the caller adds its options). Its name goes into <out_var>.
function(_nw_framework_variant out_var no_exceptions checked suffix)
  set(framework nw_framework)
  if(no_exceptions)
    string(APPEND framework _no_exceptions)
  endif()
  if(checked)
    string(APPEND framework _checked)
  endif()
  string(APPEND framework "${suffix}")
  if(NOT TARGET ${framework})
    _nw_framework_library(${framework})
    if(no_exceptions)
      # Without exceptions nothing unwinds: no unwind tables either (a
      # debugger reads the frames from the debug information).
      target_compile_options(${framework} PUBLIC -fno-exceptions -fno-asynchronous-unwind-tables)
      if(WIN32)
        target_sources(${framework} INTERFACE ${NW_FRAMEWORK_DIR}/no_exceptions_runtime.cpp)
      endif()
    endif()
    if(checked)
      target_sources(${framework} PRIVATE ${NW_FRAMEWORK_DIR}/plug_use_checks.cpp)
      # Public: plug() and the plug operations are inline, compiled in the module's own sources.
      target_compile_definitions(${framework} PUBLIC NW_CHECKED=1)
    endif()
  endif()
  set(${out_var} ${framework} PARENT_SCOPE)
endfunction()

# A static library of the headless host's runtime, linked with <framework>.
# The host's two lower layers on a framework library: <prefix>_runtime, and
# <prefix>_actions above it. Each sees only its own folder and those below.
function(_nw_host_libraries prefix framework)
  list(TRANSFORM NW_HOST_RUNTIME_SOURCES PREPEND ${NW_HOST_DIR}/runtime/ OUTPUT_VARIABLE runtime)
  add_library(${prefix}_runtime STATIC ${runtime})
  target_include_directories(${prefix}_runtime PUBLIC ${NW_HOST_DIR}/runtime)
  target_link_libraries(${prefix}_runtime PUBLIC ${framework} ${CMAKE_DL_LIBS})
  list(TRANSFORM NW_HOST_ACTIONS_SOURCES PREPEND ${NW_HOST_DIR}/actions/ OUTPUT_VARIABLE actions)
  add_library(${prefix}_actions STATIC ${actions})
  target_include_directories(${prefix}_actions PUBLIC ${NW_HOST_DIR}/actions)
  target_link_libraries(${prefix}_actions PUBLIC ${prefix}_runtime)
endfunction()

function(nw_add_module name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "NO_EXCEPTIONS;CHECKED" "NAME;VERSION;DESCRIPTION" "SOURCES")
  add_library(${name} MODULE ${arg_SOURCES} ${NW_FRAMEWORK_DIR}/module_entry.cpp)
  set_property(GLOBAL APPEND PROPERTY NW_MODULE_TARGETS ${name})
  # CHECKED, or else NW_CHECKED, or else the build type decides.
  if(arg_CHECKED)
    set(checked ON)
  elseif(DEFINED NW_CHECKED)
    set(checked ${NW_CHECKED})
  elseif(CMAKE_BUILD_TYPE MATCHES "^(Release|MinSizeRel)$")
    set(checked OFF)
  else()
    set(checked ON)
  endif()
  _nw_framework_variant(framework "${arg_NO_EXCEPTIONS}" "${checked}" "")
  set_target_properties(${name} PROPERTIES NW_NO_EXCEPTIONS "${arg_NO_EXCEPTIONS}" NW_CHECKED_BUILD "${checked}")
  target_link_libraries(${name} PRIVATE ${framework})
  target_compile_options(${name} PRIVATE -Wall -Wextra)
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

# The modhost program that tests and fuzzers run, into `out`: the one
# find_package(NodeweaveSdk) names, or this project's own.
function(_nw_modhost out caller)
  if(DEFINED NW_MODHOST)
    set(${out} ${NW_MODHOST} PARENT_SCOPE)
  elseif(TARGET modhost)
    set(${out} $<TARGET_FILE:modhost> PARENT_SCOPE)
  else()
    message(FATAL_ERROR "${caller}(${name}): no modhost; find_package(NodeweaveSdk) names it")
  endif()
endfunction()

# nw_add_module_fuzzer(<name> [MISBEHAVING_HOST])
#
# A coverage-guided fuzzer of the module library <name> (Linux, clang only):
# <name>_fuzz, a libFuzzer program that reads each input as a sequence of
# the host's actions (those of `modhost run`, values as raw 32-bit words)
# and plays them on <name>_fuzz_module, a copy of the module built from the
# same sources with coverage and the address and undefined-behaviour
# sanitizers (-fsanitize=fuzzer,address,undefined). A crash, a sanitizer's
# report or a breach of the contract the host sees is a finding.
# MISBEHAVING_HOST lets inputs make the host misbehave too, in the ways a
# module must survive (lists of the wrong length, values not written); such
# an input cannot be replayed with `modhost run`.
#
#   <name>_fuzz [LIBFUZZER OPTIONS] [CORPUS DIR]   fuzz (see libFuzzer's -help=1)
#   <name>_fuzz CRASH_FILE                        show the input's steps and, from
#       `modhost run --shrink` on the ordinary library <name>, the shortest
#       `modhost run` line that still fails; or say that the fault shows only
#       under a sanitizer, naming it and the build that shows it.
function(nw_add_module_fuzzer name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "MISBEHAVING_HOST" "" "")
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang" OR WIN32)
    message(FATAL_ERROR "nw_add_module_fuzzer(${name}): libFuzzer needs clang on Linux")
  endif()
  _nw_modhost(modhost nw_add_module_fuzzer)
  set(sanitizers -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  get_target_property(no_exceptions ${name} NW_NO_EXCEPTIONS)
  get_target_property(checked ${name} NW_CHECKED_BUILD)
  _nw_framework_variant(framework "${no_exceptions}" "${checked}" _fuzz)
  get_target_property(instrumented ${framework} NW_FUZZ_INSTRUMENTED)
  if(NOT instrumented)
    target_compile_options(${framework} PRIVATE -fsanitize=fuzzer-no-link ${sanitizers})
    set_target_properties(${framework} PROPERTIES NW_FUZZ_INSTRUMENTED ON)
  endif()
  # The host and the driver carry no coverage, even where the whole build asks
  # for it: their compares would crowd the module's out of libFuzzer's table of
  # recent compares, and their edges would fill the corpus.
  set(no_coverage -fno-sanitize-coverage=inline-8bit-counters,indirect-calls,trace-cmp,pc-table)
  if(NOT TARGET nw_host_fuzz_actions)
    _nw_framework_library(nw_framework_host_fuzz)
    target_compile_options(nw_framework_host_fuzz PRIVATE ${sanitizers} ${no_coverage})
    _nw_host_libraries(nw_host_fuzz nw_framework_host_fuzz)
    foreach(layer runtime actions)
      target_compile_options(nw_host_fuzz_${layer} PRIVATE ${sanitizers} ${no_coverage})
    endforeach()
  endif()

  # The module again, from its own sources, with coverage and sanitizers.
  get_target_property(source_dir ${name} SOURCE_DIR)
  get_target_property(sources ${name} SOURCES)
  set(module ${name}_fuzz_module)
  add_library(${module} MODULE)
  foreach(source IN LISTS sources)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir})
    target_sources(${module} PRIVATE ${source})
  endforeach()
  foreach(property COMPILE_DEFINITIONS INCLUDE_DIRECTORIES COMPILE_OPTIONS)
    get_target_property(value ${name} ${property})
    if(value)
      set_property(TARGET ${module} PROPERTY ${property} ${value})
    endif()
  endforeach()
  target_compile_options(${module} PRIVATE -fsanitize=fuzzer-no-link ${sanitizers})
  target_link_libraries(${module} PRIVATE ${framework})
  set_target_properties(${module} PROPERTIES PREFIX "" CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_link_options(${module} PRIVATE -Wl,--version-script=${NW_FRAMEWORK_DIR}/module_exports.map)

  add_executable(${name}_fuzz ${NW_FUZZ_DRIVER})
  target_link_libraries(${name}_fuzz PRIVATE nw_host_fuzz_actions)
  target_compile_options(${name}_fuzz PRIVATE ${sanitizers} ${no_coverage})
  target_link_options(${name}_fuzz PRIVATE -fsanitize=fuzzer ${sanitizers})
  add_dependencies(${name}_fuzz ${module} ${name})
  if(arg_MISBEHAVING_HOST)
    set(misbehaving 1)
  else()
    set(misbehaving 0)
  endif()
  target_compile_definitions(${name}_fuzz PRIVATE
    NW_FUZZ_MODULE="$<TARGET_FILE:${module}>"
    NW_FUZZ_LIBRARY="$<TARGET_FILE:${name}>"
    NW_FUZZ_MODHOST="${modhost}"
    NW_FUZZ_MISBEHAVING_HOST=${misbehaving})
endfunction()

# nw_add_module_tests(<name> [TRANSCRIPT <file> STEPS <step>...])
#
# CTest tests of the module library <name>: <name>_validate runs
# "modhost validate" on it; with TRANSCRIPT, <name>_transcript runs
# "modhost run" with the STEPS (each one argument, as "set In=1.5") and
# compares what it shows with <file> (relative to the current source folder),
# failing at the first difference. They use the SDK's modhost (NW_MODHOST), or
# the modhost target of the project that builds it. In a cross build, modhost
# runs through CMAKE_CROSSCOMPILING_EMULATOR: the SDK's mingw toolchain file
# makes that a launcher which runs it under Wine, or, where Wine cannot run,
# prints why and exits 77, which CTest reports as skipped.
function(nw_add_module_tests name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "TRANSCRIPT" "STEPS")
  if(arg_UNPARSED_ARGUMENTS OR (DEFINED arg_TRANSCRIPT AND NOT arg_STEPS) OR (arg_STEPS AND NOT DEFINED arg_TRANSCRIPT))
    message(FATAL_ERROR "nw_add_module_tests(${name}): expected [TRANSCRIPT <file> STEPS <step>...]")
  endif()
  _nw_modhost(modhost nw_add_module_tests)
  set(launcher "")
  if(CMAKE_CROSSCOMPILING)
    set(launcher ${CMAKE_CROSSCOMPILING_EMULATOR})
  endif()
  # Run from the build folder, where the SDK's launcher keeps Wine's prefix and
  # its answer about Wine (unless WINEPREFIX and NW_PROBE_DIR name others).
  add_test(NAME ${name}_validate COMMAND ${launcher} ${modhost} validate $<TARGET_FILE:${name}>
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  set(tests ${name}_validate)
  if(DEFINED arg_TRANSCRIPT)
    cmake_path(ABSOLUTE_PATH arg_TRANSCRIPT BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
    add_test(NAME ${name}_transcript
      COMMAND ${launcher} ${modhost} run $<TARGET_FILE:${name}> --expect ${arg_TRANSCRIPT} ${arg_STEPS}
      WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
    list(APPEND tests ${name}_transcript)
  endif()
  set_tests_properties(${tests} PROPERTIES SKIP_RETURN_CODE 77)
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
