# Printing a sub-document of 200 positions (the PDF written) against loading the same document.
if(TARGET orbisk_testserver)
  add_executable(output_bench ${CMAKE_CURRENT_LIST_DIR}/output_bench.cpp)
  target_link_libraries(output_bench PRIVATE orbisk_testserver benchmark::benchmark)
endif()
