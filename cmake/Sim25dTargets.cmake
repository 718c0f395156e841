# Helpers that give every subsystem folder the same shape: one static library
# from the folder's sources, one GoogleTest executable per tests/ folder.

# sim25d_subsystem(<name> [DEPENDS <targets>...])
# Builds library sim25d_<name> from every *.cpp of the calling folder.
function(sim25d_subsystem name)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(sources)
    add_library(sim25d_${name} STATIC ${sources})
    set(scope PUBLIC)
  else()
    add_library(sim25d_${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(sim25d_${name} ${scope} ${PROJECT_SOURCE_DIR})
  target_link_libraries(sim25d_${name} ${scope} ${ARG_DEPENDS} Threads::Threads ${CMAKE_DL_LIBS} m)
endfunction()

# sim25d_tests(<name> [LIBS <targets>...])
# Every *_test.cpp of the calling folder goes into <name>_tests (quick suite);
# every *_mpitest.cpp into <name>_mpitests, labelled "mpi": the tests that
# start several MPI processes, part of the quick suite and run alone by
# ctest -L mpi;
# every *_longtest.cpp into <name>_longtests, labelled "long" (opt-in).
function(sim25d_tests name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB quick CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  file(GLOB mpi CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_mpitest.cpp)
  file(GLOB long CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_longtest.cpp)
  file(GLOB support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_support.cpp)
  foreach(kind quick mpi long)
    if(NOT ${kind})
      continue()
    endif()
    if(kind STREQUAL "quick")
      set(exe ${name}_tests)
      set(label quick)
    elseif(kind STREQUAL "mpi")
      set(exe ${name}_mpitests)
      set(label mpi)
    else()
      set(exe ${name}_longtests)
      set(label long)
    endif()
    add_executable(${exe} ${${kind}} ${support})
    target_link_libraries(${exe} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
    target_include_directories(${exe} PRIVATE ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    target_compile_definitions(${exe} PRIVATE
      SIM25D_FIXTURE_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures"
      SIM25D_SYSTEM_PYTHON="/usr/bin/python3")
    gtest_discover_tests(${exe}
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      NO_PRETTY_VALUES
      DISCOVERY_TIMEOUT 120
      PROPERTIES LABELS ${label} TIMEOUT 300)
  endforeach()
endfunction()
