# Picks one of Debian's two MPI implementations by its own compiler wrapper,
# so the choice does not depend on which one the system's alternatives name.
# Gives MPI::MPI_C (the programs call MPI's C interface only) and
# SIM25D_MPIEXEC, the launcher with the flags that let tests start any number
# of processes as any user.
#
# SIM25D_MPI = mpich-static links MPICH's static library into the programs;
# its headers and libmpich.a are taken from SIM25D_MPICH_ROOT (the system by
# default; the 32-bit build points it at an unpacked i386 development package,
# which Debian cannot install next to the 64-bit compilers).

set(SIM25D_MPICH_ROOT "" CACHE PATH "Root holding usr/include/<arch>/mpich and usr/lib/<arch>/libmpich.a (empty: the system)")

# sim25d_mpi_wrapper_target(<target> <wrapper> <show flag>)
# An imported target with the include folders, library folders and libraries
# that an MPI compiler wrapper adds to a compile and link.
function(sim25d_mpi_wrapper_target target wrapper show)
  execute_process(COMMAND ${wrapper} ${show} OUTPUT_VARIABLE line RESULT_VARIABLE failed
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(failed)
    message(FATAL_ERROR "${wrapper} ${show} failed: is its MPI development package installed?")
  endif()
  separate_arguments(words UNIX_COMMAND "${line}")
  list(POP_FRONT words) # the compiler itself
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  foreach(w IN LISTS words)
    if(w MATCHES "^-I(.+)")
      target_include_directories(${target} INTERFACE ${CMAKE_MATCH_1})
    elseif(w MATCHES "^-L(.+)")
      target_link_directories(${target} INTERFACE ${CMAKE_MATCH_1})
    elseif(w MATCHES "^-l(.+)")
      target_link_libraries(${target} INTERFACE ${CMAKE_MATCH_1})
    else()
      target_link_options(${target} INTERFACE ${w})
    endif()
  endforeach()
endfunction()

# sim25d_mpich_static_target(<target>)
# MPICH's headers and static library under SIM25D_MPICH_ROOT, with the shared
# libraries that libmpich.a needs as its pkg-config file lists them.
function(sim25d_mpich_static_target target)
  set(root "${SIM25D_MPICH_ROOT}/usr")
  set(include "${root}/include/${CMAKE_LIBRARY_ARCHITECTURE}/mpich")
  set(lib "${root}/lib/${CMAKE_LIBRARY_ARCHITECTURE}")
  if(NOT EXISTS "${include}/mpi.h" OR NOT EXISTS "${lib}/libmpich.a" OR NOT EXISTS "${lib}/pkgconfig/mpich.pc")
    message(FATAL_ERROR "MPICH's static library for ${CMAKE_LIBRARY_ARCHITECTURE} is not under '${root}' "
                        "(mpi.h, libmpich.a, mpich.pc); scripts/install-variant-deps.sh provides it")
  endif()
  file(STRINGS "${lib}/pkgconfig/mpich.pc" libs_line REGEX "^Libs:")
  string(REGEX MATCHALL "-l[^ ]+" libs "${libs_line}")
  list(REMOVE_ITEM libs -lmpich)
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  target_include_directories(${target} INTERFACE ${include})
  target_link_libraries(${target} INTERFACE ${lib}/libmpich.a ${libs})
endfunction()

if(SIM25D_MPI STREQUAL "openmpi")
  set(MPI_C_COMPILER /usr/bin/mpicc.openmpi CACHE FILEPATH "" FORCE)
  set(MPIEXEC_EXECUTABLE /usr/bin/mpirun.openmpi CACHE FILEPATH "" FORCE)
  set(sim25d_mpiexec_flags --allow-run-as-root --oversubscribe)
elseif(SIM25D_MPI MATCHES "^mpich(-static)?$")
  set(MPI_C_COMPILER /usr/bin/mpicc.mpich CACHE FILEPATH "" FORCE)
  set(MPIEXEC_EXECUTABLE /usr/bin/mpirun.mpich CACHE FILEPATH "" FORCE)
  set(sim25d_mpiexec_flags)
else()
  message(FATAL_ERROR "SIM25D_MPI must be openmpi, mpich or mpich-static, not '${SIM25D_MPI}'")
endif()

if(SIM25D_MPI STREQUAL "mpich-static")
  sim25d_mpich_static_target(MPI::MPI_C)
  get_target_property(sim25d_mpi_libraries MPI::MPI_C INTERFACE_LINK_LIBRARIES)
else()
  find_package(MPI REQUIRED COMPONENTS C)
  set(sim25d_mpi_libraries ${MPI_C_LIBRARIES})
endif()
set(SIM25D_MPIEXEC ${MPIEXEC_EXECUTABLE} ${sim25d_mpiexec_flags})
message(STATUS "MPI: ${SIM25D_MPI} (${sim25d_mpi_libraries}); launcher: ${SIM25D_MPIEXEC}")

# C++ sources include mpi.h for the C interface only: keep the C++ bindings
# (which Open MPI would otherwise pull in and need a further library for) out.
set(sim25d_mpi_skip_cxx OMPI_SKIP_MPICXX MPICH_SKIP_MPICXX)
set_property(TARGET MPI::MPI_C APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS ${sim25d_mpi_skip_cxx})

# sim25d_mpi_flavour(<flavour> <out_var>)
# The target through which code of this build compiles and links with MPI
# <flavour> (openmpi, mpich or mpich-static): MPI::MPI_C for the build's own
# choice, otherwise a target made once from the flavour's wrapper or library.
function(sim25d_mpi_flavour flavour out_var)
  if(flavour STREQUAL SIM25D_MPI)
    set(${out_var} MPI::MPI_C PARENT_SCOPE)
    return()
  endif()
  set(target sim25d_mpi_${flavour})
  if(NOT TARGET ${target})
    if(flavour STREQUAL "openmpi")
      sim25d_mpi_wrapper_target(${target} /usr/bin/mpicc.openmpi -showme)
    elseif(flavour STREQUAL "mpich")
      sim25d_mpi_wrapper_target(${target} /usr/bin/mpicc.mpich -show)
    elseif(flavour STREQUAL "mpich-static")
      sim25d_mpich_static_target(${target})
    else()
      message(FATAL_ERROR "unknown MPI flavour '${flavour}'")
    endif()
    set_property(TARGET ${target} APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS ${sim25d_mpi_skip_cxx})
  endif()
  set(${out_var} ${target} PARENT_SCOPE)
endfunction()

# sim25d_mpi_headers(<flavour> <out_var>): which mpi.h the flavour compiles
# against (openmpi or mpich); flavours with the same headers share objects.
function(sim25d_mpi_headers flavour out_var)
  string(REGEX REPLACE "-static$" "" headers "${flavour}")
  set(${out_var} ${headers} PARENT_SCOPE)
endfunction()
