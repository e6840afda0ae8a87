# Resource tests.
#
# resfile_reader reads compiled .res files and decodes dialog and menu
# templates; the tray's resource tests link it by name. resfile_test checks
# the reader on bytes of its own. res_dialogs_test reads the compiled resource
# script (res/notifier.res, built by res/CMakeLists.txt when the mingw-w64
# resource compiler is installed) and checks the dialogs against their tables.
add_library(resfile_reader STATIC ${CMAKE_CURRENT_SOURCE_DIR}/res/resfile.cpp)
target_include_directories(resfile_reader PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/res)

add_executable(resfile_test ${CMAKE_CURRENT_SOURCE_DIR}/res/resfile_test.cpp)
target_link_libraries(resfile_test PRIVATE resfile_reader GTest::gtest_main)
gtest_discover_tests(resfile_test)

if(NOTIFIER_RES_FILE)
  add_executable(res_dialogs_test ${CMAKE_CURRENT_SOURCE_DIR}/res/dialogs_test.cpp)
  target_include_directories(res_dialogs_test PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_definitions(res_dialogs_test PRIVATE NOTIFIER_RES_FILE="${NOTIFIER_RES_FILE}")
  target_link_libraries(res_dialogs_test PRIVATE resfile_reader GTest::gtest_main)
  add_dependencies(res_dialogs_test notifier_res)
  gtest_discover_tests(res_dialogs_test)
endif()

# The string tables of every language against English's (the .str files
# themselves, no resource compiler needed).
add_executable(res_texts_test ${CMAKE_CURRENT_SOURCE_DIR}/res/texts_test.cpp)
target_compile_definitions(res_texts_test PRIVATE TEXTS_DIR="${CMAKE_SOURCE_DIR}/res/texts")
target_link_libraries(res_texts_test PRIVATE GTest::gtest_main)
gtest_discover_tests(res_texts_test)
