# Unit tests of mail/: the list and text routines, the summary reader, the
# message builder and the notes.ini the connection names, run against the
# Notes and Win32 doubles.
add_executable(mail_test
  ${CMAKE_CURRENT_SOURCE_DIR}/mail/text_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/mail/summary_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/mail/message_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/mail/notes_ini_test.cpp)
target_include_directories(mail_test PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/mail)
target_link_libraries(mail_test PRIVATE
  notifier_mail notes_double win32_double GTest::gtest_main)
gtest_discover_tests(mail_test)
# FreeMailSummary's tests watch what reaches free.
target_link_options(mail_test PRIVATE -Wl,--wrap=free)
