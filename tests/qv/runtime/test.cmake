# The OpenGL extension forwarders are hidden inside libqv; compile them
# into the test program to reach them.
target_sources(${ZT_TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/libqv/runtime/glext.cpp)
