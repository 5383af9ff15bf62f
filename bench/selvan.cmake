# Selvan's start window and record entry against the server in the same process: 10,000
# own-consumption records scrolled to the end of the list, read straight from the store, and a
# record saved.
if(TARGET orbisk_selvan AND TARGET orbisk_testserver)
  add_executable(selvan_bench ${CMAKE_CURRENT_LIST_DIR}/selvan_bench.cpp)
  target_include_directories(selvan_bench PRIVATE ${CMAKE_SOURCE_DIR}/own_consumption/tests)
  target_link_libraries(selvan_bench PRIVATE orbisk_selvan orbisk_testserver benchmark::benchmark)
endif()

# The printed list of 1,000 records built in the preview and written as a PDF file.
if(TARGET orbisk_selvan AND TARGET orbisk_testserver)
  add_executable(selvan_druck_bench ${CMAKE_CURRENT_LIST_DIR}/selvan_druck_bench.cpp)
  target_include_directories(selvan_druck_bench PRIVATE ${CMAKE_SOURCE_DIR}/own_consumption/tests)
  target_link_libraries(selvan_druck_bench PRIVATE orbisk_selvan orbisk_testserver benchmark::benchmark)
endif()
