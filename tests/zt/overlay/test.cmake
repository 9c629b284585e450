# The library start of the frame tests, the shell-command helper, the
# layout oracle and libzt's path for the exported-name check.
target_sources(${ZT_TEST_TARGET} PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../frame/frametest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../../qv/display/xtools.cpp)
target_include_directories(${ZT_TEST_TARGET} PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../frame ${CMAKE_CURRENT_LIST_DIR}/../../qv/display)
target_compile_definitions(${ZT_TEST_TARGET} PRIVATE
  ZT_LIBZT_PATH="$<TARGET_FILE:zt>"
  ZT_LAYOUT_ORACLE="${CMAKE_CURRENT_LIST_DIR}/layout.py")
