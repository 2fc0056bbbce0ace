# Helpers shared by the folder CMakeLists files.
#
# Each source folder is one static library holding every .cpp/.h of that
# folder; each test folder is one GoogleTest executable. Both get the
# precompiled headers below, so a new folder made with these functions builds
# as fast as the others without anything of its own.

# Precompiled headers. Parsing the Qt and GoogleTest headers costs most of
# the time of a small source file, so they are parsed once per build: the
# libraries, benchmarks and fuzz targets share one precompiled header, the
# test suites another. A target can only reuse a header made with the same
# compile flags and definitions, so each header is made by a target of its
# own that links the same things the users of the header do (GCC warns when it
# cannot use one, clang stops with an error). Project headers
# stay out: they change often, and every change would rebuild everything.
# CMAKE_DISABLE_PRECOMPILE_HEADERS=ON turns all of this off (for example to
# check that every file includes what it uses).
set(VORM_PCH_QT_HEADERS
    <algorithm> <chrono> <cmath> <cstdint> <cstring> <functional> <map> <memory>
    <mutex> <sstream> <string> <vector>
    <QByteArray> <QCoreApplication> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash>
    <QIODevice> <QMap> <QObject> <QPointer> <QString> <QStringList> <QVariant>)
set(VORM_PCH_TEST_HEADERS ${VORM_PCH_QT_HEADERS} <QTemporaryDir> <gtest/gtest.h>)

# clang records the time stamp of the header in the precompiled header and
# refuses it once the header file is newer. With ccache a precompiled header
# can come from an earlier build whose generated header had another time
# stamp, so it is made without one.
function(_vorm_pch_options target)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_compile_options(${target} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
  endif()
endfunction()

# Makes the target that builds a precompiled header for others to reuse.
function(_vorm_pch_maker name headers)
  set(source ${CMAKE_BINARY_DIR}/${name}.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "// Only here to build the precompiled header.\n")
  add_library(${name} STATIC ${source})
  set_target_properties(${name} PROPERTIES AUTOMOC OFF)
  target_link_libraries(${name} PRIVATE ${ARGN})
  _vorm_pch_options(${name})
  target_precompile_headers(${name} PRIVATE ${headers})
endfunction()

# Gives a target whose definitions are those of the Qt libraries (every
# library of the project, the benchmarks, the fuzz targets) the shared header.
function(vorm_use_qt_pch target)
  if(NOT TARGET vorm_pch_qt)
    _vorm_pch_maker(vorm_pch_qt "${VORM_PCH_QT_HEADERS}" Qt6::Core Qt6::Gui Qt6::Widgets)
  endif()
  target_precompile_headers(${target} REUSE_FROM vorm_pch_qt)
endfunction()

function(vorm_library name)
  cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LINKS})
  vorm_use_qt_pch(${name})
endfunction()

# A suite whose sources use Qt's test library (QTest, QSignalSpy) links it
# here. Qt's test library defines the suite's own folder names for every
# file, and clang refuses a precompiled header made with other definitions,
# so such a suite makes a precompiled header of its own; the others share one.
# A suite holds every .cpp of its folder, or only the SOURCES given.
function(vorm_test_suite name)
  cmake_parse_arguments(ARG "" "" "LINKS;SOURCES" ${ARGN})
  if(ARG_SOURCES)
    list(TRANSFORM ARG_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ OUTPUT_VARIABLE sources)
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  set(uses_qtest OFF)
  foreach(source ${sources})
    file(STRINGS ${source} qtest_includes REGEX "^#include <(QTest|QSignalSpy|QtTest)")
    if(qtest_includes)
      set(uses_qtest ON)
    endif()
  endforeach()

  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} vorm_testmain)
  target_compile_options(${name} PRIVATE ${VORM_TEST_COMPILE_FLAGS})
  # Test files are compiled a few at a time in one translation unit: they
  # are mostly headers and macro expansions, which this parses once per batch
  # instead of once per file. Names a test file keeps to itself (its
  # anonymous namespace) must therefore be unique within its suite.
  if(VORM_TEST_UNITY GREATER 1)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VORM_TEST_UNITY})
    # GCC takes the included test files for headers and warns that their
    # fixtures, kept to the file, are bases of the test classes.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
  if(uses_qtest)
    target_link_libraries(${name} PRIVATE Qt6::Test)
    _vorm_pch_options(${name})
    target_precompile_headers(${name} PRIVATE ${VORM_PCH_TEST_HEADERS})
  else()
    if(NOT TARGET vorm_pch_tests)
      _vorm_pch_maker(vorm_pch_tests "${VORM_PCH_TEST_HEADERS}" vorm_testmain)
      target_compile_options(vorm_pch_tests PRIVATE ${VORM_TEST_COMPILE_FLAGS})
    endif()
    target_precompile_headers(${name} REUSE_FROM vorm_pch_tests)
  endif()
  set(environment QT_QPA_PLATFORM=offscreen QT_FONT_DPI=96)
  if(VORM_TEST_SHARDS GREATER 0)
    # Starting a test program costs about half a second under the sanitizers,
    # more than most tests take: a run that only has to pass starts each suite
    # a few times, each start running its share of the tests.
    foreach(shard RANGE 1 ${VORM_TEST_SHARDS})
      math(EXPR index "${shard} - 1")
      add_test(NAME ${name}/${shard} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
      set_tests_properties(${name}/${shard} PROPERTIES
        ENVIRONMENT "${environment};GTEST_TOTAL_SHARDS=${VORM_TEST_SHARDS};GTEST_SHARD_INDEX=${index}"
        TIMEOUT 900 LABELS ${name})
    endforeach()
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
                         PROPERTIES ENVIRONMENT "${environment}" TIMEOUT 120 LABELS ${name})
  endif()
endfunction()
