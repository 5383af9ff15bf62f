# Selvan's booking job: 10,000 own-consumption records booked into one stock correction, against
# writing the same 10,000 records in one transaction.
if(TARGET orbisk_server_core AND TARGET orbisk_testserver AND TARGET benchmark::benchmark)
  add_executable(booking_bench ${CMAKE_CURRENT_LIST_DIR}/booking_bench.cpp)
  target_link_libraries(booking_bench PRIVATE orbisk_server_core orbisk_testserver benchmark::benchmark)
endif()
