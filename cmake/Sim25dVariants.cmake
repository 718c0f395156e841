# The deliverables of this build's word size: the program variants and (in
# the 64-bit build) the object modules. Both are made from the objects of the
# subsystem libraries, so every program and module holds the code those
# libraries compile, and a new source file joins them all by itself.
#
# A program is the main of the CPU program (target SIM25D_CPU_PROGRAM) or of
# the GPU-capable program (SIM25D_GPU_PROGRAM) with every object of the
# subsystems its row lists, linked whole: a subsystem that nothing calls (the
# travel times) is still carried. Libraries that include mpi.h are compiled
# once per set of MPI headers; MPICH's shared and static libraries share them.

include(${CMAKE_CURRENT_LIST_DIR}/Sim25dLinkGraph.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/Sim25dModules.cmake)

set(SIM25D_CPU_PROGRAM sim25d CACHE STRING "Target whose main the CPU-only variants take")
set(SIM25D_GPU_PROGRAM sim25d_gpu_program CACHE STRING "Target whose main the GPU-capable variants take")

# Subsystems that every program carries.
set(SIM25D_PROGRAM_SUBSYSTEMS foundation tracefiles model elastic fdengine run layered)

# program | word size | MPI | further subsystems (gpu: the GPU-capable main)
set(SIM25D_VARIANT_TABLE
  "sim25d_gpu_mpi64  | 64 | mpich        | gpu traveltime"
  "sim25d_cpu_mpi64  | 64 | mpich        | traveltime"
  "sim25d_gpu_ompi64 | 64 | openmpi      | gpu"
  "sim25d_cpu_ompi64 | 64 | openmpi      |"
  "sim25d_gpu_lam64  | 64 | mpich-static | gpu"
  "sim25d_cpu_lam64  | 64 | mpich-static |"
  "sim25d_gpu_lam32  | 32 | mpich-static | gpu"
  "sim25d_cpu_lam32  | 32 | mpich-static |")

# Whether a target is an executable, whose main a variant can take.
function(sim25d_is_program target out_var)
  set(result FALSE)
  if(TARGET ${target})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      set(result TRUE)
    endif()
  endif()
  set(${out_var} ${result} PARENT_SCOPE)
endfunction()

# Why a program of these subsystems and this MPI cannot be built here; empty
# when it can.
function(sim25d_variant_obstacle subsystems mpi out_var)
  set(reason)
  foreach(sub IN LISTS subsystems)
    if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${sub}/CMakeLists.txt)
      set(reason "${sub}/ is not in this source tree")
    endif()
  endforeach()
  if(NOT reason AND NOT "gpu" IN_LIST subsystems)
    sim25d_is_program(${SIM25D_CPU_PROGRAM} is_program)
    if(NOT is_program)
      set(reason "the build has no CPU program (target ${SIM25D_CPU_PROGRAM}) whose main it takes")
    endif()
  elseif(NOT reason)
    if(SIM25D_32BIT)
      set(reason "the CUDA toolkit (nvcc) targets 64-bit hosts only")
    elseif(NOT SIM25D_CUDA)
      set(reason "nvcc was not found, so the device kernels cannot be compiled")
    else()
      sim25d_is_program(${SIM25D_GPU_PROGRAM} is_program)
      if(NOT is_program)
        set(reason "the build has no GPU-capable program (target ${SIM25D_GPU_PROGRAM}) whose main it takes")
      endif()
    endif()
  endif()
  if(NOT reason AND mpi STREQUAL "openmpi" AND NOT EXISTS /usr/bin/mpicc.openmpi)
    set(reason "Open MPI's development package is not installed")
  endif()
  set(${out_var} "${reason}" PARENT_SCOPE)
endfunction()

# sim25d_variant_program(<name> <mpi> <subsystems>...)
function(sim25d_variant_program name mpi)
  set(subsystems ${ARGN})
  if("gpu" IN_LIST subsystems)
    set(template ${SIM25D_GPU_PROGRAM})
  else()
    set(template ${SIM25D_CPU_PROGRAM})
  endif()

  # Every library of the program's subsystems and every library its main
  # links, compiled against the MPI headers of the program's flavour.
  set(libs)
  foreach(sub IN LISTS subsystems)
    sim25d_subsystem_libraries(${sub} sub_libs)
    list(APPEND libs ${sub_libs})
  endforeach()
  sim25d_link_items(${template} template_items)
  foreach(item IN LISTS template_items)
    sim25d_is_project_library(${item} is_lib)
    if(is_lib)
      list(APPEND libs ${item})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES libs)
  set(mapped)
  foreach(lib IN LISTS libs)
    sim25d_mpi_library(${lib} ${mpi} lib)
    list(APPEND mapped ${lib})
  endforeach()
  sim25d_library_closure(closure ${mapped})

  # A program carries exactly its row's subsystems.
  foreach(lib IN LISTS closure)
    sim25d_library_subsystem(${lib} sub)
    if(NOT sub IN_LIST subsystems)
      message(FATAL_ERROR "${name} would carry ${sub}/ (through ${lib}), which it must not")
    endif()
  endforeach()

  # The program links the objects of those libraries, not the libraries: their
  # platform items come along with the build's own MPI swapped for the flavour's.
  sim25d_mpi_flavour(${mpi} mpi_target)
  sim25d_platform_items(platform ${closure} ${template})
  list(TRANSFORM platform REPLACE "^MPI::MPI_C$" "${mpi_target}")

  get_target_property(dir ${template} SOURCE_DIR)
  get_target_property(sources ${template} SOURCES)
  list(TRANSFORM sources PREPEND "${dir}/" REGEX "^[^/$]")
  add_executable(${name} ${sources})
  foreach(lib IN LISTS closure)
    target_sources(${name} PRIVATE $<TARGET_OBJECTS:${lib}>)
    target_include_directories(${name} PRIVATE $<TARGET_PROPERTY:${lib},INTERFACE_INCLUDE_DIRECTORIES>)
    target_compile_definitions(${name} PRIVATE $<TARGET_PROPERTY:${lib},INTERFACE_COMPILE_DEFINITIONS>)
  endforeach()
  foreach(p INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS)
    get_target_property(value ${template} ${p})
    if(value)
      set_property(TARGET ${name} APPEND PROPERTY ${p} "${value}")
    endif()
  endforeach()
  target_link_libraries(${name} PRIVATE ${platform})

  # What it carries, by the function each object module must define.
  sim25d_module_functions("${subsystems}" present absent)
  sim25d_check_symbols(${name} "$<TARGET_FILE:${name}>" "${present}" "${absent}" sim25d_deliverables)

  install(TARGETS ${name} DESTINATION .)
  add_dependencies(sim25d_deliverables ${name})
endfunction()

add_custom_target(sim25d_deliverables ALL)
if(SIM25D_32BIT)
  set(sim25d_word_size 32)
else()
  set(sim25d_word_size 64)
endif()
foreach(row IN LISTS SIM25D_VARIANT_TABLE)
  sim25d_table_row("${row}" name bits mpi extra)
  if(NOT bits EQUAL sim25d_word_size)
    continue()
  endif()
  set(subsystems ${SIM25D_PROGRAM_SUBSYSTEMS} ${extra})
  sim25d_variant_obstacle("${subsystems}" ${mpi} obstacle)
  if(obstacle)
    message(STATUS "Variant ${name} is left out: ${obstacle}")
    continue()
  endif()
  sim25d_variant_program(${name} ${mpi} ${subsystems})
  message(STATUS "Variant ${name}: MPI ${mpi}; ${subsystems}")
endforeach()

if(sim25d_word_size EQUAL 64)
  sim25d_object_modules()
endif()
