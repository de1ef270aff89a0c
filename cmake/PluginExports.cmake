# Plug-ins export their extern "C" entry points and nothing else (cmake/plugin-exports.map).
# ql_plugin_exports(TARGET...) applies it to the given targets; ql_plugin_exports_in(DIR...) to every
# MODULE library defined in those folders, so that a new package gets it without asking.
set(QL_PLUGIN_EXPORTS_MAP ${CMAKE_CURRENT_LIST_DIR}/plugin-exports.map)

function(ql_plugin_exports)
  foreach(target ${ARGN})
    target_link_options(${target} PRIVATE LINKER:--version-script=${QL_PLUGIN_EXPORTS_MAP})
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${QL_PLUGIN_EXPORTS_MAP})
  endforeach()
endfunction()

function(ql_plugin_exports_in)
  set(libraries)
  foreach(dir ${ARGN})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
      get_target_property(type ${target} TYPE)
      if(type STREQUAL "MODULE_LIBRARY")
        ql_plugin_exports(${target})
        list(APPEND libraries $<TARGET_FILE:${target}>)
      endif()
    endforeach()
  endforeach()
  # What the map leaves exported, checked on the libraries built: packages, parts, test packages.
  add_test(NAME SourceCheck.PluginExports COMMAND ${PROJECT_SOURCE_DIR}/scripts/check-plugin-exports.sh ${libraries})
endfunction()
