# The coordinate-system tests share the walk tests' scene helpers and
# oracle runner and the frame tests' lit quads, and run their own oracle
# script (numpy).
target_sources(${ZT_TEST_TARGET} PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../walks/walks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../frame/frametest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../../qv/display/xtools.cpp)
target_include_directories(${ZT_TEST_TARGET} PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../walks ${CMAKE_CURRENT_LIST_DIR}/../frame
  ${CMAKE_CURRENT_LIST_DIR}/../../qv/display)
target_compile_definitions(${ZT_TEST_TARGET} PRIVATE
  ZT_LIBZT_PATH="$<TARGET_FILE:zt>"
  ZT_WALKS_ORACLE="${CMAKE_CURRENT_LIST_DIR}/../walks/walks_oracle.py"
  ZT_XFORM_ORACLE="${CMAKE_CURRENT_LIST_DIR}/xform_oracle.py")
# scripts/random.sh's run of this program, in one process at 5 scenes: a
# test that cannot run beside its siblings, or a filter that no longer
# matches a test, fails here.
add_test(NAME scripts/random-xform COMMAND ${ZT_TEST_TARGET} --gtest_filter=XformRandom.*)
set_tests_properties(scripts/random-xform PROPERTIES ENVIRONMENT ZT_RANDOM_STEPS=5
                     FAIL_REGULAR_EXPRESSION "\\] 0 tests from")
