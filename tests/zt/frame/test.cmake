# The X tools of the window tests, and the library whose exported names
# the tests read.
target_sources(${ZT_TEST_TARGET} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../../qv/display/xtools.cpp)
target_include_directories(${ZT_TEST_TARGET} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../../qv/display)
target_compile_definitions(${ZT_TEST_TARGET} PRIVATE ZT_LIBZT_PATH="$<TARGET_FILE:zt>")
