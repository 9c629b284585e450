# The frame-loop helpers (library start, lit quads), the shell-command
# helper of the numpy oracle and the exported-name check, libzt's path.
target_sources(${ZT_TEST_TARGET} PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../frame/frametest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../../qv/display/xtools.cpp)
target_include_directories(${ZT_TEST_TARGET} PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../frame ${CMAKE_CURRENT_LIST_DIR}/../../qv/display)
target_compile_definitions(${ZT_TEST_TARGET} PRIVATE
  ZT_LIBZT_PATH="$<TARGET_FILE:zt>"
  ZT_VISIBLE_ORACLE="${CMAKE_CURRENT_LIST_DIR}/visible.py")
