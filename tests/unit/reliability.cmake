# Reliability tests: a whole scripted session through the doubles and once
# more on the real local runtime (tests/sanitize.sh also runs both under
# valgrind's memcheck), bad mail setups and hostile mails against the real
# runtime, notes.ini surviving a killed writer, delivery by another process
# while the notifier polls, owner-only files, and the faults fuzzing found.
set(RELIABILITY_DIR ${CMAKE_CURRENT_SOURCE_DIR}/reliability)

add_executable(reliability_session_test ${RELIABILITY_DIR}/session_test.cpp)
target_include_directories(reliability_session_test PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(reliability_session_test PRIVATE
  notifier_app notifier_ui notifier_mail notes_double win32_double GTest::gtest_main)
gtest_discover_tests(reliability_session_test)

# The real runtime with the Win32 double: bad setups and hostile mails,
# concurrent delivery, the session on disk.
add_executable(reliability_runtime_test
  ${RELIABILITY_DIR}/setups_test.cpp
  ${RELIABILITY_DIR}/delivery_test.cpp
  ${RELIABILITY_DIR}/real_session_test.cpp)
target_include_directories(reliability_runtime_test PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(reliability_runtime_test PRIVATE
  notifier_app notifier_ui notifier_mail notes_local win32_double GTest::gtest_main)
gtest_discover_tests(reliability_runtime_test)

# notes.ini against a writer killed at random moments, the faults that
# fuzzing found, and the statuses of a full disk, read-only files and a lock:
# the runtime alone.
add_executable(reliability_ini_test ${RELIABILITY_DIR}/ini_kill_test.cpp
                                   ${RELIABILITY_DIR}/found_test.cpp
                                   ${RELIABILITY_DIR}/statuses_test.cpp
                                   ${RELIABILITY_DIR}/replaced_test.cpp)
target_include_directories(reliability_ini_test PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(reliability_ini_test PRIVATE notes_local GTest::gtest_main)
gtest_discover_tests(reliability_ini_test)

# What mailctl and the runtime leave on disk is owner-only.
if(TARGET mailctl)
  add_executable(reliability_files_test ${RELIABILITY_DIR}/files_test.cpp)
  target_include_directories(reliability_files_test PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_definitions(reliability_files_test PRIVATE MAILCTL_PATH="$<TARGET_FILE:mailctl>")
  target_link_libraries(reliability_files_test PRIVATE notes_local GTest::gtest_main)
  add_dependencies(reliability_files_test mailctl)
  gtest_discover_tests(reliability_files_test)
endif()
