# Saves and logins while many connections send wrong passwords; the guessing rate of many
# connections of one address (real time, the real lookup delay and password hashes).
if(TARGET orbisk_server_core AND TARGET benchmark::benchmark)
  add_executable(login_bench ${CMAKE_CURRENT_LIST_DIR}/login_bench.cpp)
  target_link_libraries(login_bench PRIVATE orbisk_server_core benchmark::benchmark)
endif()
