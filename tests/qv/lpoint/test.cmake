# The window, scenes and lists of the draw-routine tests serve these too.
target_sources(${ZT_TEST_TARGET} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../draw/drawfixture.cpp)
target_include_directories(${ZT_TEST_TARGET} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../draw)
