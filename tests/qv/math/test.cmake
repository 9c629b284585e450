# The C view of the records, compiled as C into the test program.
target_sources(${ZT_TEST_TARGET} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/layout.c)
# scripts/random.sh's run of this program, at 50 segments from each
# distance.
zt_add_script_test(random-segment SegmentTest.AgainstTheSphereFromAfar ZT_RANDOM_STEPS=50)
