# Build helpers shared by the library, the host, the plug-ins and the tests.
include(${PROJECT_SOURCE_DIR}/sdk/cmake/TolvexSDKFunctions.cmake)

set(TOLVEX_WARNINGS -Wall -Wextra)

# Flags every module of the project gets (the misbehaving test plug-ins pass NO_SANITIZE).
function(tolvex_module_flags target)
  cmake_parse_arguments(ARG "NO_SANITIZE" "" "" ${ARGN})
  target_compile_options(${target} PRIVATE ${TOLVEX_WARNINGS})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tolvex)
  if(TOLVEX_SANITIZE AND NOT ARG_NO_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()

# A plug-in library of the host: NAME.dll on both targets, placed in DIR (default app/plugins).
#   tolvex_add_plugin(NAME SOURCES ... [DEF file.def] [OUTPUT_DIR dir] [NO_SANITIZE] [NO_INSTALL] [LIBS ...])
function(tolvex_add_plugin name)
  cmake_parse_arguments(ARG "NO_SANITIZE;NO_INSTALL" "DEF;OUTPUT_DIR;OUTPUT_NAME" "SOURCES;LIBS" ${ARGN})
  add_library(${name} MODULE ${ARG_SOURCES})
  if(ARG_DEF)
    tolvex_plugin_module(${name} DEF ${ARG_DEF})
  else()
    tolvex_plugin_module(${name})
  endif()
  if(ARG_LIBS)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  endif()
  tolvex_plugin_in_tree(${name} ${ARGN})
endfunction()

# A plug-in library made by tolvex_add_plugin or tolvex_add_effector as this repository builds it:
# the project's flags, placed in DIR (default app/plugins) under OUTPUT_NAME, installed unless
# NO_INSTALL.
#   tolvex_plugin_in_tree(NAME [OUTPUT_DIR dir] [OUTPUT_NAME name] [NO_SANITIZE] [NO_INSTALL])
function(tolvex_plugin_in_tree name)
  cmake_parse_arguments(ARG "NO_SANITIZE;NO_INSTALL;COOPERATION" "DEF;OUTPUT_DIR;OUTPUT_NAME" "SOURCES;LIBS" ${ARGN})
  set(outdir ${TOLVEX_APP_DIR}/plugins)
  if(ARG_OUTPUT_DIR)
    set(outdir ${ARG_OUTPUT_DIR})
  endif()
  set(outname ${name})
  if(ARG_OUTPUT_NAME)
    set(outname ${ARG_OUTPUT_NAME})
  endif()
  set_target_properties(${name} PROPERTIES OUTPUT_NAME ${outname}
    LIBRARY_OUTPUT_DIRECTORY ${outdir} RUNTIME_OUTPUT_DIRECTORY ${outdir})
  if(ARG_NO_SANITIZE)
    tolvex_module_flags(${name} NO_SANITIZE)
  else()
    tolvex_module_flags(${name})
  endif()
  if(NOT ARG_NO_INSTALL)
    install(TARGETS ${name} LIBRARY DESTINATION plugins RUNTIME DESTINATION plugins)
  endif()
endfunction()

# Every test of the calling directory gets a time limit and, in a sanitizer build, the options the
# fault guard needs. Call once per directory that adds tests:
#   cmake_language(DEFER CALL tolvex_finish_tests)
set(TOLVEX_ASAN_OPTIONS "handle_segv=0:handle_sigill=0:handle_sigfpe=0:handle_sigbus=0:detect_leaks=1")
set(TOLVEX_UBSAN_OPTIONS "handle_segv=0:handle_sigill=0:handle_sigfpe=0:handle_sigbus=0:print_stacktrace=1:halt_on_error=1")
function(tolvex_finish_tests)
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(t ${tests})
    get_test_property(${t} TIMEOUT timeout)
    if(NOT timeout)
      set_tests_properties(${t} PROPERTIES TIMEOUT 300)
    endif()
    if(TOLVEX_SANITIZE)
      set_property(TEST ${t} APPEND PROPERTY ENVIRONMENT
        "ASAN_OPTIONS=${TOLVEX_ASAN_OPTIONS}" "UBSAN_OPTIONS=${TOLVEX_UBSAN_OPTIONS}")
    endif()
  endforeach()
endfunction()
