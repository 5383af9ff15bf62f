# Round trips through an administrator session against a bare TCP echo; 50 sessions at once.
if(TARGET orbisk_server_core AND TARGET benchmark::benchmark)
  add_executable(server_bench ${CMAKE_CURRENT_LIST_DIR}/server_bench.cpp)
  target_link_libraries(server_bench PRIVATE orbisk_server_core benchmark::benchmark)
endif()
