# Building plug-in libraries of the host, in this repository and against the installed SDK alike.
#
#   tolvex_add_effector(NAME SOURCES file ... [COOPERATION])
#
# makes NAME.dll, a plug-in library, from the sources with the SDK's headers (#include "sdk/...")
# and its host-boundary helper (sdk/host_call.h). COOPERATION adds the three exports of the
# controller's cooperation protocol (sdk/cooperation.h). The function suits any plug-in library of
# the host, an attribute plug-in as well as an effector.
include_guard(GLOBAL)
set(_tolvex_sdk_cmake_dir ${CMAKE_CURRENT_LIST_DIR})
if(CMAKE_VERSION VERSION_LESS 3.17)
  message(FATAL_ERROR "The TOLVEX SDK needs CMake 3.17 or later")
endif()

# What every plug-in library of the host needs on its target: the name NAME.dll, and entry points
# under their plain names (standard-call names are decorated on 32-bit Windows: "_name@bytes"), or
# exactly those of DEF; on win32 a C++ runtime of its own (no runtime DLL beside the host), whose
# unhandled exception leaves the library as an MSVC C++ throw (support/escaping_throw_win32.cpp); elsewhere
# only the marked extern "C" exports visible: hidden visibility, no GNU-unique symbols (they keep a
# library loaded for good) and no C++ symbol in the dynamic table (TolvexPlugin.map).
#   tolvex_plugin_module(TARGET [DEF file.def])
function(tolvex_plugin_module target)
  cmake_parse_arguments(ARG "" "DEF" "" ${ARGN})
  set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX ".dll")
  target_compile_features(${target} PRIVATE cxx_std_17)
  if(WIN32)
    target_link_options(${target} PRIVATE -static)
    # A C++ exception leaving the library's code goes to the caller as an MSVC throw, not to std::terminate.
    target_sources(${target} PRIVATE ${_tolvex_sdk_cmake_dir}/../support/escaping_throw_win32.cpp)
    if(ARG_DEF)
      target_sources(${target} PRIVATE ${ARG_DEF})
    else()
      target_link_options(${target} PRIVATE -Wl,--kill-at)
    endif()
  else()
    set_target_properties(${target} PROPERTIES C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden
      VISIBILITY_INLINES_HIDDEN ON)
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANG_AND_ID:CXX,GNU>:-fno-gnu-unique>)
    # A library with DEF lists its exports in a version script of its own.
    if(NOT ARG_DEF)
      target_link_options(${target} PRIVATE -Wl,--version-script=${_tolvex_sdk_cmake_dir}/TolvexPlugin.map)
    endif()
  endif()
endfunction()

function(tolvex_add_effector name)
  cmake_parse_arguments(ARG "COOPERATION" "" "SOURCES" ${ARGN})
  if(NOT ARG_SOURCES)
    message(FATAL_ERROR "tolvex_add_effector(${name}): no SOURCES")
  endif()
  set(support ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../support)
  if(WIN32)
    set(host_call ${support}/host_call_win32.cpp)
  else()
    set(host_call ${support}/host_call_posix.cpp)
  endif()
  add_library(${name} MODULE ${ARG_SOURCES} ${host_call})
  if(ARG_COOPERATION)
    target_sources(${name} PRIVATE ${support}/cooperation.cpp)
  endif()
  target_link_libraries(${name} PRIVATE TolvexSDK::headers)
  tolvex_plugin_module(${name})
endfunction()
