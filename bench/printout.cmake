# The stock correction's printout of 10,000 records written as PDF, against writing its text.
if(TARGET orbisk_spool AND TARGET benchmark::benchmark)
  add_executable(printout_bench ${CMAKE_CURRENT_LIST_DIR}/printout_bench.cpp)
  target_link_libraries(printout_bench PRIVATE orbisk_spool benchmark::benchmark)
endif()
