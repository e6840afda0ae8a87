# The doubles' own tests: the behaviours that every other folder's tests lean on.
add_executable(doubles_test ${CMAKE_CURRENT_SOURCE_DIR}/doubles/doubles_test.cpp)
target_link_libraries(doubles_test PRIVATE notes_double win32_double GTest::gtest_main)
gtest_discover_tests(doubles_test)
