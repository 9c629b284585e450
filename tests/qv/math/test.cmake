# The C view of the records, compiled as C into the test program.
target_sources(${ZT_TEST_TARGET} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/layout.c)
