# The X tools of the window tests, and the library whose exported names
# the tests read.
target_sources(${ZT_TEST_TARGET} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../../qv/display/xtools.cpp)
target_include_directories(${ZT_TEST_TARGET} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../../qv/display)
target_compile_definitions(${ZT_TEST_TARGET} PRIVATE ZT_LIBZT_PATH="$<TARGET_FILE:zt>")
# scripts/soak.sh's run of this program, in one process at 1100 frames
# (the heap is measured from frame 1000): a filter that no longer matches
# a test, or a test that cannot run beside its siblings, fails here.
add_test(NAME scripts/soak-frame COMMAND ${ZT_TEST_TARGET} --gtest_filter=Soak.*)
set_tests_properties(scripts/soak-frame PROPERTIES ENVIRONMENT ZT_SOAK_FRAMES=1100
                     FAIL_REGULAR_EXPRESSION "\\] 0 tests from")
