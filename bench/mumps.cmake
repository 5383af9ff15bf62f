# Parsing and running client lines in the M interpreter.
if(TARGET orbisk_mumps)
  add_executable(mumps_bench ${CMAKE_CURRENT_LIST_DIR}/mumps_bench.cpp)
  target_link_libraries(mumps_bench PRIVATE orbisk_mumps benchmark::benchmark)
endif()
