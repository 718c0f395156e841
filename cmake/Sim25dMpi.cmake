# Picks one of Debian's two MPI implementations by its own compiler wrapper,
# so the choice does not depend on which one the system's alternatives name.
# Gives MPI::MPI_C (the programs call MPI's C interface only) and
# SIM25D_MPIEXEC, the launcher with the flags that let tests start any number
# of processes as any user.

if(SIM25D_MPI STREQUAL "openmpi")
  set(MPI_C_COMPILER /usr/bin/mpicc.openmpi CACHE FILEPATH "" FORCE)
  set(MPIEXEC_EXECUTABLE /usr/bin/mpirun.openmpi CACHE FILEPATH "" FORCE)
  set(sim25d_mpiexec_flags --allow-run-as-root --oversubscribe)
elseif(SIM25D_MPI STREQUAL "mpich")
  set(MPI_C_COMPILER /usr/bin/mpicc.mpich CACHE FILEPATH "" FORCE)
  set(MPIEXEC_EXECUTABLE /usr/bin/mpirun.mpich CACHE FILEPATH "" FORCE)
  set(sim25d_mpiexec_flags)
else()
  message(FATAL_ERROR "SIM25D_MPI must be openmpi or mpich, not '${SIM25D_MPI}'")
endif()

find_package(MPI REQUIRED COMPONENTS C)
set(SIM25D_MPIEXEC ${MPIEXEC_EXECUTABLE} ${sim25d_mpiexec_flags})
message(STATUS "MPI: ${SIM25D_MPI} (${MPI_C_LIBRARIES}); launcher: ${SIM25D_MPIEXEC}")

# C++ sources include mpi.h for the C interface only: keep the C++ bindings
# (which Open MPI would otherwise pull in and need a further library for) out.
set_property(TARGET MPI::MPI_C APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS OMPI_SKIP_MPICXX MPICH_SKIP_MPICXX)
