# The Windows build, included from the top CMakeLists.txt. One self-contained xuma.exe: static Qt,
# static C++ run-time, the pictures and the icon inside, so that a single file copied beside the
# data folder on a share runs on every workstation.
enable_language(RC)
set(XUMA_VERSION_MAJOR 1)
set(XUMA_VERSION_MINOR 0)
set(XUMA_VERSION_PATCH 0)
set(XUMA_VERSION ${XUMA_VERSION_MAJOR}.${XUMA_VERSION_MINOR}.${XUMA_VERSION_PATCH})

# Nothing but Windows system DLLs at run time, for the program and the tests alike.
add_link_options(-static $<$<CONFIG:Release>:-s>)

# GoogleTest from Debian's sources (package googletest), built with the cross compiler.
set(XUMA_GOOGLETEST_DIR /usr/src/googletest CACHE PATH "GoogleTest sources, built for Windows")
if(NOT EXISTS ${XUMA_GOOGLETEST_DIR}/CMakeLists.txt)
  message(FATAL_ERROR "No GoogleTest sources in ${XUMA_GOOGLETEST_DIR}: apt-get install googletest")
endif()
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${XUMA_GOOGLETEST_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
# (its CMakeLists.txt names the targets GTest::gtest and GTest::gtest_main too)

add_subdirectory(store)
add_subdirectory(tests/windows)

if(XUMA_WITH_UI)
  find_package(Qt6 REQUIRED COMPONENTS Widgets Sql)
  add_subdirectory(app)
  # The core tests as on Linux, under wine, where Qt's QtCore has no ICU; the window tests on the
  # Windows platform of Qt.
  find_package(Qt6 REQUIRED COMPONENTS Test)
  add_subdirectory(tests/core)
  add_subdirectory(tests/ui)
  # The program's title, version and icon as Explorer shows them.
  set(XUMA_ICON ${PROJECT_SOURCE_DIR}/assets/xuma.ico)
  set(XUMA_MANIFEST ${CMAKE_BINARY_DIR}/xuma.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/xuma.manifest ${XUMA_MANIFEST} @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/xuma.rc.in ${CMAKE_BINARY_DIR}/xuma.rc @ONLY)
  target_sources(xuma PRIVATE ${CMAKE_BINARY_DIR}/xuma.rc)
  set_target_properties(xuma PROPERTIES OUTPUT_NAME xuma)
endif()

# xuma.exe and the store tests are one file each: nothing but system DLLs.
add_test(NAME windows_one_file COMMAND sh ${PROJECT_SOURCE_DIR}/tests/windows/imports.sh $<TARGET_FILE:xuma_store_tests_windows>)
if(TARGET xuma)
  add_test(NAME xuma_exe_one_file COMMAND sh ${PROJECT_SOURCE_DIR}/tests/windows/imports.sh $<TARGET_FILE:xuma>)
  # Its title, version and icon, read back the way Explorer reads them.
  add_executable(xuma_version_check ${PROJECT_SOURCE_DIR}/tests/windows/VersionInfo.cpp)
  target_link_libraries(xuma_version_check PRIVATE version)
  add_test(NAME xuma_exe_resources COMMAND xuma_version_check $<TARGET_FILE:xuma> xuma ${XUMA_VERSION})
endif()
