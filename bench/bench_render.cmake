# The rendering bench builds its scenes with the tests' geometry helpers.
if(TARGET bench_render AND TARGET vs_test_support)
  target_link_libraries(bench_render PRIVATE vs_test_support)
endif()
# Its sphere grid is the player's bench scene, read from the source tree.
if(TARGET bench_render)
  target_compile_definitions(bench_render PRIVATE VS_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()
