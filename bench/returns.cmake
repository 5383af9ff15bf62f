# The returns program's main window against the server in the same process: 10,000 documents
# in the list, opening a document by number, saving a header.
if(TARGET orbisk_returns AND TARGET orbisk_testserver)
  add_executable(returns_bench ${CMAKE_CURRENT_LIST_DIR}/returns_bench.cpp)
  target_include_directories(returns_bench PRIVATE ${CMAKE_SOURCE_DIR}/returns/tests)
  target_link_libraries(returns_bench PRIVATE orbisk_returns orbisk_testserver benchmark::benchmark)
endif()
