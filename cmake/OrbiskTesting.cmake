# orbisk_add_test(<name> SOURCES ... LIBS ...)
# Builds a GoogleTest program and registers its tests with CTest at test time.
# Every test runs through scripts/test-launcher, which gives it its own
# XDG_CONFIG_HOME and TMPDIR, and on the offscreen Qt platform.
set(ORBISK_TEST_LAUNCHER ${CMAKE_SOURCE_DIR}/scripts/test-launcher)

function(orbisk_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock Threads::Threads)
  if(NOT "GTest::gtest_main" IN_LIST T_LIBS AND NOT "orbisk_testsupport" IN_LIST T_LIBS)
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR ${ORBISK_TEST_LAUNCHER})
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 240 ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
