# Adds every direct subfolder of `dir` that holds a CMakeLists.txt, in name order.
function(hux_add_subdirectories dir)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}/${dir}
       ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*)
  list(SORT children)
  foreach(child ${children})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/${child}/CMakeLists.txt)
      add_subdirectory(${dir}/${child})
    endif()
  endforeach()
endfunction()

# Every built deliverable, for the tests and the install step.
set_property(GLOBAL PROPERTY HUX_PLUGINS "")

# hux_add_plugin(<Name> EFFECT <effect target> SOURCES <files> [NO_INSTALL])
# Builds one deliverable: the CLAP file <Name>.clap and the VST3 bundle
# <Name>.vst3/Contents/x86_64-linux/<Name>.so, the same library, exporting only
# clap_entry, GetPluginFactory, ModuleEntry and ModuleExit.
function(hux_add_plugin name)
  cmake_parse_arguments(ARG "NO_INSTALL" "EFFECT" "SOURCES" ${ARGN})
  add_library(${name} MODULE ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_EFFECT} hux_clap hux_vst3 hux_dsp hux_core)
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    SUFFIX ".so"
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/plugins/${name}.vst3/Contents/x86_64-linux)
  target_link_options(${name} PRIVATE
    -Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/exports.map -Wl,--no-undefined)
  # The .clap is the same library.
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${name}> ${CMAKE_BINARY_DIR}/plugins/${name}.clap)
  if(NOT ARG_NO_INSTALL)
    set_property(GLOBAL APPEND PROPERTY HUX_PLUGINS ${name})
    install(FILES ${CMAKE_BINARY_DIR}/plugins/${name}.clap DESTINATION clap)
    install(DIRECTORY ${CMAKE_BINARY_DIR}/plugins/${name}.vst3 DESTINATION vst3 USE_SOURCE_PERMISSIONS)
  endif()
endfunction()

# The path of a built deliverable's library, for tests: HUX_PLUGIN_PATH_<Name>.
function(hux_plugin_path out name)
  set(${out} ${CMAKE_BINARY_DIR}/plugins/${name}.vst3/Contents/x86_64-linux/${name}.so PARENT_SCOPE)
endfunction()
