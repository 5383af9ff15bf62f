# A result set of 10,000 rows over the wire against the store walk and the bare SQLite scan.
if(TARGET orbisk_server_core AND TARGET orbisk_classes AND TARGET benchmark::benchmark)
  add_executable(objects_bench ${CMAKE_CURRENT_LIST_DIR}/objects_bench.cpp)
  target_link_libraries(objects_bench PRIVATE orbisk_server_core orbisk_classes SQLite::SQLite3
                        benchmark::benchmark)
endif()
