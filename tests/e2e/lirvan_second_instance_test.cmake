# The second start of the real program under Xvfb: included from this
# directory's CMakeLists.txt once the X11 e2e targets above exist.
if(TARGET lirvan AND TARGET qexe AND TARGET pmspy)
  add_executable(lirvan_second_instance_test ${CMAKE_CURRENT_LIST_DIR}/lirvan_second_instance_test.cpp)
  target_link_libraries(lirvan_second_instance_test PRIVATE pm lirvan_warnings GTest::gtest
                                                           GTest::gtest_main PkgConfig::E2E_X11)
  target_compile_definitions(lirvan_second_instance_test PRIVATE
    LIRVAN_BIN="$<TARGET_FILE:lirvan>"
    Q_EXE="$<TARGET_FILE:qexe>"
    PMSPY_BIN="$<TARGET_FILE:pmspy>")
  add_dependencies(lirvan_second_instance_test lirvan qexe pmspy)
  # GCC 12 warns falsely inside <regex> when the sanitizers are on.
  target_compile_options(lirvan_second_instance_test PRIVATE -Wno-maybe-uninitialized)
  foreach(wm none openbox)
    add_test(NAME lirvan_second_instance_${wm} COMMAND lirvan_second_instance_test)
    set_tests_properties(lirvan_second_instance_${wm} PROPERTIES LABELS e2e TIMEOUT 300
                         ENVIRONMENT "E2E_WM=${wm};PM_TIME_SCALE=1")
  endforeach()
endif()
