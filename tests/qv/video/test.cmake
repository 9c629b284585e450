# The private X servers of the window tests.
target_sources(${ZT_TEST_TARGET} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../display/xtools.cpp)
target_include_directories(${ZT_TEST_TARGET} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../display)
