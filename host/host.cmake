include(${CMAKE_CURRENT_SOURCE_DIR}/core/movie.cmake)
