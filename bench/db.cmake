# The database client component against the server in the same process, and a bare TCP echo.
if(TARGET orbisk_db AND TARGET orbisk_testserver)
  add_executable(db_bench ${CMAKE_CURRENT_LIST_DIR}/db_bench.cpp)
  target_link_libraries(db_bench PRIVATE orbisk_db orbisk_testserver SQLite::SQLite3 benchmark::benchmark)
endif()
