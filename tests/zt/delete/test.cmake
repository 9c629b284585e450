# The flat-interface test reads libzt's exported names through the window
# tests' command helper; the deletions from callbacks draw the frame tests'
# window with the text tests' font.
target_sources(${ZT_TEST_TARGET} PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../../qv/display/xtools.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../frame/frametest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../../qv/text/textfixture.cpp)
target_include_directories(${ZT_TEST_TARGET} PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../../qv/display ${CMAKE_CURRENT_LIST_DIR}/../frame
  ${CMAKE_CURRENT_LIST_DIR}/../../qv/text)
target_compile_definitions(${ZT_TEST_TARGET} PRIVATE ZT_LIBZT_PATH="$<TARGET_FILE:zt>")
