# Movie and renderer build settings of host_core, included from host.cmake.
#   native: the movie writer uses FFmpeg's libraries (pkg-config).
#   win32:  the host's own writers need nothing; the renderer uses SSE arithmetic, as natively.
if(WIN32)
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/renderer.cpp PROPERTIES COMPILE_OPTIONS "-msse2;-mfpmath=sse")
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(TOLVEX_FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil libswscale)
  target_link_libraries(host_core PUBLIC PkgConfig::TOLVEX_FFMPEG)
endif()
