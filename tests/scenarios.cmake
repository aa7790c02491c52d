# One CTest test per tests/scenarios/NAME.host, named scenario.NAME: the reference host runs the
# script in a private copy of the assembled host folder (tests/run-scenario.sh describes the
# directives a script may start with and the NAME.check.sh that may follow it).
file(GLOB TOLVEX_SCENARIOS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/scenarios/*.host)
if(TOLVEX_SCENARIOS AND NOT TARGET tolvex-host)
  message(STATUS "No tolvex-host target: scenario tests left out")
  return()
endif()
if(WIN32)
  set(scenario_target win32)
else()
  set(scenario_target native)
endif()
foreach(script ${TOLVEX_SCENARIOS})
  get_filename_component(name ${script} NAME_WE)
  add_test(NAME scenario.${name}
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/run-scenario.sh --target ${scenario_target}
      --build ${CMAKE_BINARY_DIR} --host $<TARGET_FILE_NAME:tolvex-host> ${script})
  set_tests_properties(scenario.${name} PROPERTIES TIMEOUT 180 SKIP_RETURN_CODE 77)
endforeach()
