# The local Notes runtime's tests: real notes.ini files and SQLite databases
# in temporary folders. One more test reads a delivered mail through the
# summary reader, and another sends to many recipients through the message
# builder (mail/ on the real runtime).
add_executable(runtime_tests
  ${CMAKE_CURRENT_SOURCE_DIR}/runtime/ini_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/runtime/paths_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/runtime/database_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/runtime/long_values_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/runtime/message_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/runtime/text_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/runtime/modes_test.cpp)
target_include_directories(runtime_tests PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(runtime_tests PRIVATE notes_local GTest::gtest_main)
gtest_discover_tests(runtime_tests)

add_executable(runtime_summary_tests ${CMAKE_CURRENT_SOURCE_DIR}/runtime/summary_test.cpp
                                     ${CMAKE_CURRENT_SOURCE_DIR}/runtime/recipients_test.cpp)
target_include_directories(runtime_summary_tests PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(runtime_summary_tests PRIVATE notifier_mail notes_local win32_double GTest::gtest_main)
gtest_discover_tests(runtime_summary_tests)

# The Windows code-page layer, compiled natively against the Win32 double's
# conversions, which refuse what Windows refuses for each code page.
add_executable(charset_windows_test ${CMAKE_CURRENT_SOURCE_DIR}/runtime/charset_windows_test.cpp
                                    ${CMAKE_SOURCE_DIR}/notes/local/charset_windows.cpp
                                    ${CMAKE_SOURCE_DIR}/notes/local/helpers.cpp)
target_include_directories(charset_windows_test PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(charset_windows_test PRIVATE win32_double GTest::gtest_main)
gtest_discover_tests(charset_windows_test)
