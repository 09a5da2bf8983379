# CARVEX_CORE_ONLY: the part of the client that needs no Qt, on its own. It is what builds for
# Windows here (cmake/mingw-w64-x86_64.cmake), and the Windows tests run it under Wine
# (scripts/test-windows): the device layer with the system's backend, the simulated reader's
# model, and the drivers' plain parts (the chunk loop, the option lists, the mapper tables).
add_subdirectory(device)
add_subdirectory(sim)
add_library(carvex_core_drivers STATIC
    drivers/dumpjob.h drivers/dumpjob.cpp
    drivers/options.h drivers/options.cpp
    drivers/msx/mappers.h drivers/msx/mappers.cpp
    drivers/sfc/mappers.h drivers/sfc/mappers.cpp)
target_include_directories(carvex_core_drivers PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(carvex_core_drivers PUBLIC carvex_device)

if(CARVEX_TESTS AND WIN32)
  add_subdirectory(tests/windows)
endif()
