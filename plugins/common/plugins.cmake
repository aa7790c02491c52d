# Shared by the sample plug-in folders.
include_guard(GLOBAL)

# A sample plug-in: built with tolvex_add_effector, as a plug-in outside the repository is built
# against the installed SDK, then placed, flagged and installed as the repository's plug-ins are.
#   sample_plugin(NAME SOURCES ... [COOPERATION] [OUTPUT_DIR dir] [NO_INSTALL])
function(sample_plugin name)
  cmake_parse_arguments(ARG "COOPERATION;NO_INSTALL" "OUTPUT_DIR" "SOURCES" ${ARGN})
  if(ARG_COOPERATION)
    tolvex_add_effector(${name} SOURCES ${ARG_SOURCES} COOPERATION)
  else()
    tolvex_add_effector(${name} SOURCES ${ARG_SOURCES})
  endif()
  tolvex_plugin_in_tree(${name} ${ARGN})
  sample_plugin_needed_by_tests(${name})
endfunction()

# The unit tests load the sample plug-ins: build them before the test program.
function(sample_plugin_needed_by_tests target)
  if(TOLVEX_TESTS)
    # deferred arguments are expanded when the call runs: put the value in now
    cmake_language(EVAL CODE
      "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]] CALL sample_plugin_add_test_dependency [[${target}]])")
  endif()
endfunction()

function(sample_plugin_add_test_dependency target)
  if(TARGET tolvex_tests)
    add_dependencies(tolvex_tests ${target})
  endif()
endfunction()
