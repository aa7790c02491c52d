# The TOLVEX SDK, installed: find_package(TolvexSDK REQUIRED) with -DCMAKE_PREFIX_PATH=<prefix>/sdk
# gives tolvex_add_effector() (TolvexSDKFunctions.cmake) and the target TolvexSDK::headers.
# For win32 configure with -DCMAKE_TOOLCHAIN_FILE=<prefix>/sdk/toolchain-win32.cmake.
if(NOT TARGET TolvexSDK::headers)
  add_library(TolvexSDK::headers INTERFACE IMPORTED)
  set_target_properties(TolvexSDK::headers PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${CMAKE_CURRENT_LIST_DIR}/../include)
endif()
include(${CMAKE_CURRENT_LIST_DIR}/TolvexSDKFunctions.cmake)
set(TolvexSDK_FOUND TRUE)
