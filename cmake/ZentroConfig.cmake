# The Zentro toolkit, installed: find_package(Zentro) gives the imported
# targets Zentro::qv, Zentro::zt, Zentro::ztu, Zentro::ztdu and
# Zentro::ztflt. Each brings the libraries it is built on (Zentro::zt
# brings Zentro::qv) and the include folder, so `#include <zt.h>` works.
# The loader plug-ins lie beside the libraries, where ztdLoadFile finds
# them.
include(${CMAKE_CURRENT_LIST_DIR}/ZentroTargets.cmake)
get_filename_component(Zentro_LIBRARY_DIR "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)
