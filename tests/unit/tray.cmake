# Tray tests: the tray thread through the Win32 double, the three icon files,
# and (when the resource compiler is there) menu 105 and icons 101 to 103 in
# the compiled resource file. Also, when Python 3 is at hand, a check that
# the committed icons are what res/icons/make_icons.py draws.
set(TRAY_TEST_DIR ${CMAKE_CURRENT_SOURCE_DIR}/tray)
set(TRAY_ICON_DIR ${CMAKE_SOURCE_DIR}/res/icons)

add_executable(tray_test ${TRAY_TEST_DIR}/tray_test.cpp)
target_link_libraries(tray_test PRIVATE
  notifier_ui notifier_mail notes_double win32_double GTest::gtest_main)
gtest_discover_tests(tray_test)

add_library(tray_icofile STATIC ${TRAY_TEST_DIR}/icofile.cpp)
target_include_directories(tray_icofile PUBLIC ${TRAY_TEST_DIR})

add_executable(tray_icons_test ${TRAY_TEST_DIR}/tray_icons_test.cpp)
target_compile_definitions(tray_icons_test PRIVATE TRAY_ICON_DIR="${TRAY_ICON_DIR}")
target_include_directories(tray_icons_test PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(tray_icons_test PRIVATE tray_icofile GTest::gtest_main)
gtest_discover_tests(tray_icons_test)

if(NOTIFIER_RES_FILE)
  add_executable(tray_resfile_test ${TRAY_TEST_DIR}/tray_resfile_test.cpp)
  target_include_directories(tray_resfile_test PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_definitions(tray_resfile_test PRIVATE
    NOTIFIER_RES_FILE="${NOTIFIER_RES_FILE}" TRAY_ICON_DIR="${TRAY_ICON_DIR}")
  target_link_libraries(tray_resfile_test PRIVATE resfile_reader tray_icofile GTest::gtest_main)
  add_dependencies(tray_resfile_test notifier_res)
  gtest_discover_tests(tray_resfile_test)
endif()

find_package(Python3 COMPONENTS Interpreter QUIET)
if(Python3_Interpreter_FOUND)
  add_test(NAME TrayIcons.CommittedFilesMatchTheirDrawing
           COMMAND Python3::Interpreter ${TRAY_ICON_DIR}/make_icons.py --check)
endif()
