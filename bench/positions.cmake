# The position editor against the server in the same process: a document of 500 positions
# loaded into the list, against reading them from the store directly; saving one position.
if(TARGET orbisk_returns_positions AND TARGET orbisk_testserver)
  add_executable(positions_bench ${CMAKE_CURRENT_LIST_DIR}/positions_bench.cpp)
  target_include_directories(positions_bench PRIVATE ${CMAKE_SOURCE_DIR}/returns/tests)
  target_link_libraries(positions_bench PRIVATE orbisk_returns_positions orbisk_testserver benchmark::benchmark)
endif()
