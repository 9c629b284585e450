# The window and frame helpers of the draw-routine tests serve the text
# draw tests.
target_sources(${ZT_TEST_TARGET} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../draw/drawfixture.cpp)
target_include_directories(${ZT_TEST_TARGET} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../draw)
