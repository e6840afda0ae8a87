# Unit tests of the main thread's dialogs (ui/maildialogs.cpp, ui/compose.cpp,
# ui/settings.cpp with ui/startup.cpp)
# and of starting the Notes client (ui/launch.cpp), run through the Win32 and
# Notes doubles.
add_executable(ui_dialogs_test
  ${CMAKE_CURRENT_SOURCE_DIR}/ui/joinnames_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/ui/maildialogs_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/ui/compose_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/ui/launch_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/ui/settings_test.cpp)
target_include_directories(ui_dialogs_test PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/ui)
target_link_libraries(ui_dialogs_test PRIVATE
  notifier_ui notifier_mail notes_double win32_double GTest::gtest_main)
gtest_discover_tests(ui_dialogs_test)
