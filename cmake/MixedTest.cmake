# The mixed runs: the Windows build under wine beside the Linux build on one data folder
# (tests/windows). Built only when ./test --windows (or tests/windows/check.sh) names the Windows
# build folder, so a Linux-only build is as it was. Each test skips when its Windows program is
# not in that folder: the store peer needs only the store, xuma.exe needs the Windows Qt.
set(XUMA_WINDOWS_BUILD "" CACHE PATH "The Windows build folder, for the mixed runs under wine; empty: none")
if(XUMA_WINDOWS_BUILD)
  add_executable(xuma_mixed_tests
    ${PROJECT_SOURCE_DIR}/tests/windows/MixedStoreTest.cpp
    ${PROJECT_SOURCE_DIR}/tests/e2e/Child.cpp
  )
  if(XUMA_WITH_UI)
    target_sources(xuma_mixed_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/windows/MixedTest.cpp)
    target_compile_definitions(xuma_mixed_tests PRIVATE XUMA_BINARY="$<TARGET_FILE:xuma>")
    add_dependencies(xuma_mixed_tests xuma)
  endif()
  target_include_directories(xuma_mixed_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/e2e)
  target_link_libraries(xuma_mixed_tests PRIVATE xuma_test_support GTest::gtest_main)
  add_test(NAME mixed_windows COMMAND xuma_mixed_tests)
  set_tests_properties(mixed_windows PROPERTIES LABELS windows TIMEOUT 900 ENVIRONMENT
    "XUMA_WINDOWS_EXE=${XUMA_WINDOWS_BUILD}/xuma.exe;XUMA_WINDOWS_STORE_PEER=${XUMA_WINDOWS_BUILD}/tests/windows/xuma_store_peer.exe")
endif()
