# mailctl's tests: the built mailctl binary run end to end on temporary
# setups. The test itself links the local runtime to build messages in
# mail.box as the notifier would, for `mailctl route` to take.
add_executable(tools_tests ${CMAKE_CURRENT_SOURCE_DIR}/tools/mailctl_test.cpp)
target_include_directories(tools_tests PRIVATE ${CMAKE_SOURCE_DIR} ${HOST_HEADERS_DIR})
target_compile_definitions(tools_tests PRIVATE MAILCTL_PATH="$<TARGET_FILE:mailctl>")
target_link_libraries(tools_tests PRIVATE notes_local GTest::gtest_main)
add_dependencies(tools_tests mailctl)
gtest_discover_tests(tools_tests)
