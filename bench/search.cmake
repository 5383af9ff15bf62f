# The first page of an article search and of a supplier search at 10,000 and 100,000 articles,
# each against one Xecute round trip.
if(TARGET orbisk_server_core AND TARGET benchmark::benchmark)
  add_executable(search_bench ${CMAKE_CURRENT_LIST_DIR}/search_bench.cpp)
  target_link_libraries(search_bench PRIVATE orbisk_server_core benchmark::benchmark)
endif()
