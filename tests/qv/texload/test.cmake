# The texture-load tests draw through the texture formatting tests'
# fixture; the tile files are written by tilefile.py.
target_sources(${ZT_TEST_TARGET} PRIVATE
  ${CMAKE_SOURCE_DIR}/tests/qv/texformat/texfixture.cpp
  ${CMAKE_SOURCE_DIR}/tests/qv/texture/imagetest.cpp)
target_include_directories(${ZT_TEST_TARGET} PRIVATE
  ${CMAKE_SOURCE_DIR}/tests/qv/texformat ${CMAKE_SOURCE_DIR}/tests/qv/texture)
target_compile_definitions(${ZT_TEST_TARGET} PRIVATE
  ZT_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data"
  ZT_TILEFILE_SCRIPT="${CMAKE_CURRENT_LIST_DIR}/tilefile.py")
