# What `cmake --install` puts under a prefix: the public headers under
# include/zentro, the libraries with their plug-ins beside the
# database-utility library (where ztdLoadFile looks first), a CMake
# package (find_package(Zentro), targets Zentro::<library>) and a
# pkg-config file for each library. Every path inside is relative to the
# prefix, so the installed tree can be moved.
include(CMakePackageConfigHelpers)

set(ZT_INSTALLED_LIBRARIES qv zt ztu ztdu ztflt)
# An installed target's build-tree run path would otherwise end in an
# empty entry (CMake's room for rewriting it at installation), which the
# dynamic loader reads as the current folder. The libraries are linked
# with their installed run path, $ORIGIN, in the build tree as well: they
# are all built into one folder.
set_target_properties(${ZT_INSTALLED_LIBRARIES} PROPERTIES BUILD_WITH_INSTALL_RPATH ON)
install(TARGETS ${ZT_INSTALLED_LIBRARIES} EXPORT ZentroTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zentro)
install(DIRECTORY ${ZT_INCLUDE_DIR}/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zentro
        FILES_MATCHING PATTERN "*.h")
# The README with what it links and names to start from: its picture and
# the first application's source, at the same places beside it.
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${CMAKE_SOURCE_DIR}/docs/example.png DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
install(FILES ${CMAKE_SOURCE_DIR}/examples/first_app.c
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

set(ZT_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Zentro)
install(EXPORT ZentroTargets NAMESPACE Zentro:: DESTINATION ${ZT_PACKAGE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/ZentroConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
# Its components are the installed libraries.
configure_file(${CMAKE_SOURCE_DIR}/cmake/ZentroConfig.cmake.in
               ${CMAKE_BINARY_DIR}/ZentroConfig.cmake @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/ZentroConfig.cmake
              ${CMAKE_BINARY_DIR}/ZentroConfigVersion.cmake
        DESTINATION ${ZT_PACKAGE_DIR})

# pkg-config: zentro-<library>, each requiring the library it is built
# on, so `pkg-config --libs zentro-zt` gives -lzt -lqv. The prefix is
# found from the file's own folder.
file(RELATIVE_PATH ZT_PC_UP /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
set(ZT_PC_qv_REQUIRES "")
set(ZT_PC_qv_DESCRIPTION "Zentro low-level rendering library")
set(ZT_PC_zt_REQUIRES zentro-qv)
set(ZT_PC_zt_DESCRIPTION "Zentro scene graph and frame pipeline")
set(ZT_PC_ztu_REQUIRES zentro-zt)
set(ZT_PC_ztu_DESCRIPTION "Zentro utility library")
set(ZT_PC_ztdu_REQUIRES zentro-ztu)
set(ZT_PC_ztdu_DESCRIPTION "Zentro database utility library (ztdLoadFile and the loader plug-ins)")
set(ZT_PC_ztflt_REQUIRES zentro-zt)
set(ZT_PC_ztflt_DESCRIPTION "Zentro OpenFlight loader")
foreach(lib ${ZT_INSTALLED_LIBRARIES})
  set(ZT_PC_LIB ${lib})
  set(ZT_PC_REQUIRES ${ZT_PC_${lib}_REQUIRES})
  set(ZT_PC_DESCRIPTION ${ZT_PC_${lib}_DESCRIPTION})
  configure_file(${CMAKE_SOURCE_DIR}/cmake/zentro.pc.in
                 ${CMAKE_BINARY_DIR}/pkgconfig/zentro-${lib}.pc @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/pkgconfig/zentro-${lib}.pc
          DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()
