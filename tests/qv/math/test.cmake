# The C view of the records, compiled as C into the test program.
target_sources(${ZT_TEST_TARGET} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/layout.c)
# scripts/random.sh's run of this program, in one process at 50 segments
# from each distance: a filter that no longer matches a test fails here.
add_test(NAME scripts/random-segment
         COMMAND ${ZT_TEST_TARGET} --gtest_filter=SegmentTest.AgainstTheSphereFromAfar)
set_tests_properties(scripts/random-segment PROPERTIES ENVIRONMENT ZT_RANDOM_STEPS=50
                     FAIL_REGULAR_EXPRESSION "\\] 0 tests from")
