# The image-cache tests draw through the texture formatting tests'
# fixture (a GL window with a context state).
target_sources(${ZT_TEST_TARGET} PRIVATE
  ${CMAKE_SOURCE_DIR}/tests/qv/texformat/texfixture.cpp
  ${CMAKE_SOURCE_DIR}/tests/qv/texture/imagetest.cpp)
target_include_directories(${ZT_TEST_TARGET} PRIVATE
  ${CMAKE_SOURCE_DIR}/tests/qv/texformat ${CMAKE_SOURCE_DIR}/tests/qv/texture)
target_compile_definitions(${ZT_TEST_TARGET} PRIVATE
  ZT_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data")
