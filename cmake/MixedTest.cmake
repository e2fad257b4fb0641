# The mixed run: xuma.exe under wine beside the Linux xuma on one data folder (tests/windows).
# Built only when ./test --windows names the xuma.exe it built, so a Linux-only build is as it was.
set(XUMA_WINDOWS_EXE "" CACHE FILEPATH "xuma.exe for the mixed run under wine; empty: no mixed run")
if(XUMA_WITH_UI AND XUMA_WINDOWS_EXE)
  add_executable(xuma_mixed_tests
    ${PROJECT_SOURCE_DIR}/tests/windows/MixedTest.cpp
    ${PROJECT_SOURCE_DIR}/tests/e2e/Child.cpp
  )
  target_include_directories(xuma_mixed_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/e2e)
  target_link_libraries(xuma_mixed_tests PRIVATE xuma_test_support GTest::gtest_main)
  target_compile_definitions(xuma_mixed_tests PRIVATE XUMA_BINARY="$<TARGET_FILE:xuma>")
  add_dependencies(xuma_mixed_tests xuma)
  add_test(NAME mixed_windows COMMAND xuma_mixed_tests)
  set_tests_properties(mixed_windows PROPERTIES LABELS windows TIMEOUT 600
                       ENVIRONMENT "XUMA_WINDOWS_EXE=${XUMA_WINDOWS_EXE}")
endif()
