# modhost serve, the panel in the browser, exists where the build finds
# Debian's cpp-httplib for its target: Debian ships it compiled for x86-64
# only, so the 32-bit and Windows builds leave the server out (serve then says
# it is not in this build). NW_SERVE=OFF leaves it out anywhere.
option(NW_SERVE "Build modhost serve where cpp-httplib is found" ON)
set(NW_SERVE_BUILT OFF)
if(NW_SERVE AND NOT WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 8)
  find_package(PkgConfig QUIET)
  if(PkgConfig_FOUND)
    pkg_check_modules(NW_HTTPLIB IMPORTED_TARGET cpp-httplib)
  endif()
  if(NW_HTTPLIB_FOUND)
    set(NW_SERVE_BUILT ON)
  endif()
endif()
# For the tests: whether this build has serve.
set(NW_SERVE_BUILT ${NW_SERVE_BUILT} CACHE INTERNAL "")

if(NW_SERVE_BUILT)
  # The page is plain files, built into modhost as they are: nothing is fetched.
  set(page_dir ${CMAKE_CURRENT_SOURCE_DIR}/serve/page)
  set(assets ${CMAKE_CURRENT_BINARY_DIR}/panel_assets.cpp)
  add_custom_command(OUTPUT ${assets}
    COMMAND ${CMAKE_COMMAND} -DPAGE_DIR=${page_dir} -DOUTPUT=${assets}
      -P ${CMAKE_CURRENT_SOURCE_DIR}/serve/embed_page.cmake
    DEPENDS ${page_dir}/panel.html ${page_dir}/panel.js ${page_dir}/panel.css
      ${CMAKE_CURRENT_SOURCE_DIR}/serve/embed_page.cmake
    COMMENT "Building the panel's page into modhost")
  target_sources(modhost_cli PRIVATE serve/panel_server.cpp serve/panel_session.cpp serve/panel_state.cpp ${assets})
  target_compile_definitions(modhost_cli PRIVATE MODHOST_SERVE)
  target_link_libraries(modhost_cli PRIVATE PkgConfig::NW_HTTPLIB)
endif()
