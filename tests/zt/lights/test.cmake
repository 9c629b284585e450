# The light tests share the frame tests' library start and lit quads and
# the display tests' command runner, and run their own oracle (numpy).
target_sources(${ZT_TEST_TARGET} PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../frame/frametest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../../qv/display/xtools.cpp)
target_include_directories(${ZT_TEST_TARGET} PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../frame ${CMAKE_CURRENT_LIST_DIR}/../../qv/display)
target_compile_definitions(${ZT_TEST_TARGET} PRIVATE
  ZT_LIBZT_PATH="$<TARGET_FILE:zt>"
  ZT_LIGHTS_ORACLE="${CMAKE_CURRENT_LIST_DIR}/lights_oracle.py")
