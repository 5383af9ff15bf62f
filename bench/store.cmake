# $ORDER through the global store against the bare SQLite range scan.
if(TARGET orbisk_store)
  add_executable(store_bench ${CMAKE_CURRENT_LIST_DIR}/store_bench.cpp)
  target_link_libraries(store_bench PRIVATE orbisk_store benchmark::benchmark)
endif()
