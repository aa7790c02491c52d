# Shared by the sample plug-in folders.
include_guard(GLOBAL)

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
