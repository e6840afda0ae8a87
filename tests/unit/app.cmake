# Tests of the application core (app/): the frame and its polling loop in
# virtual time, the Notes connection, new-mail detection. They link the frame
# (and the layers below it) with the Notes and Win32 doubles.
add_executable(app_test
  ${CMAKE_CURRENT_SOURCE_DIR}/app/connection_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/app/detection_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/app/frame_test.cpp)
target_include_directories(app_test PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(app_test PRIVATE
  notifier_app notifier_ui notifier_mail notes_double win32_double GTest::gtest_main)
gtest_discover_tests(app_test)
