# The object modules: each one relocatable object file (ld -r) of the
# objects that the subsystem libraries compiled for the programs. Sources
# reach a module by the first row below whose subsystem and file-name
# patterns match them; a row without patterns takes the rest of its
# subsystem, so a new file joins its subsystem's last row. The foundation's
# code is in no module: the modules link with its library, which is shipped
# with them.

# Splits a "a | b | c" table row into the variables named after it.
function(sim25d_table_row row)
  string(REPLACE "|" ";" fields "${row}")
  foreach(name IN LISTS ARGN)
    list(POP_FRONT fields field)
    string(STRIP "${field}" field)
    separate_arguments(field)
    set(${name} "${field}" PARENT_SCOPE)
  endforeach()
endfunction()

# module | subsystem | file-name patterns (none: the subsystem's remaining sources)
set(SIM25D_MODULE_SOURCES
  "tracefile_obj     | tracefiles |"
  "task_reader_obj   | model      | Signal.cpp Fourier.cpp RudUzadorazDoc_Signal.cpp"
  "model_doc_obj     | model      | RudUzadorazDoc*.cpp GridAnizotropy.cpp ModelAccess.cpp ModelGlobals.cpp"
  "model_props_obj   | model      |"
  "elastic_forms_obj | elastic    | ElasticForms*.cpp"
  "layered_math_obj  | elastic    |"
  "fd_update_obj     | fdengine   | Kernel*.cpp"
  "fd_calc_obj       | fdengine   |"
  "task_reader_obj   | run        | TaskLookup.cpp TaskReader*.cpp RunGlobals.cpp"
  "run_service_obj   | run        | FileNames.cpp RunInputs.cpp ResultFiles.cpp GatherJoin.cpp SnapshotJoin.cpp AzimuthRotation.cpp"
  "run_main_obj      | run        |"
  "gpu_host_obj      | gpu        |"
  "layered_math_obj  | layered    | LayerResponse.cpp LayerPhase.cpp SlownessSum.cpp TraceSynthesis.cpp FourierTransform.cpp AvoStep.cpp"
  "layered_run_obj   | layered    |"
  "traveltime_obj    | traveltime |")

# The link check: a program of each module with the modules it needs (and
# the modules those need in turn), the foundation library and the platform's
# libraries links, and the module defines the function named.
# module | modules it calls directly | function it must define
set(SIM25D_MODULE_LINKS
  "tracefile_obj     |                                          | CSdsPC::OnOpen"
  "model_props_obj   | model_doc_obj                            | CVekDoc::Serialize"
  "model_doc_obj     | model_props_obj tracefile_obj            | CRudUzadorazDoc::ComputeArrays"
  "elastic_forms_obj | layered_math_obj                         | FormA"
  "layered_math_obj  | elastic_forms_obj tracefile_obj          | CEIGEN"
  "fd_update_obj     | fd_calc_obj                              | UpdateU"
  "fd_calc_obj       | fd_update_obj elastic_forms_obj tracefile_obj | CCalc25D::ModelingStep"
  "task_reader_obj   | run_main_obj run_service_obj fd_calc_obj model_doc_obj model_props_obj tracefile_obj | ReadTask"
  "run_service_obj   | task_reader_obj model_doc_obj            | GetTempFolderName"
  "run_main_obj      | task_reader_obj run_service_obj layered_run_obj fd_calc_obj fd_update_obj model_doc_obj model_props_obj tracefile_obj | sim25d_run"
  "gpu_host_obj      | run_main_obj task_reader_obj fd_calc_obj fd_update_obj | ChooseGpuDevice"
  "layered_run_obj   | layered_math_obj task_reader_obj model_doc_obj model_props_obj | HaskTask"
  "traveltime_obj    |                                          | Eikonal")

# Turns source-file names or patterns (* for any characters) into regular
# expression alternatives.
function(sim25d_name_alternatives names out_var)
  list(TRANSFORM names REPLACE "([.+^$()])" "\\\\\\1")
  list(TRANSFORM names REPLACE "\\*" "[^/]*")
  list(JOIN names "|" alternatives)
  set(${out_var} "(${alternatives})" PARENT_SCOPE)
endfunction()

# The subsystems whose sources a module holds, when all of them are in the tree.
function(sim25d_module_subsystems module out_var)
  set(subsystems)
  foreach(row IN LISTS SIM25D_MODULE_SOURCES)
    sim25d_table_row("${row}" m sub patterns)
    if(m STREQUAL module)
      if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${sub}/CMakeLists.txt)
        set(${out_var} "" PARENT_SCOPE)
        return()
      endif()
      list(APPEND subsystems ${sub})
    endif()
  endforeach()
  set(${out_var} ${subsystems} PARENT_SCOPE)
endfunction()

# sim25d_module_functions(<subsystems> <present_var> <absent_var>)
# The functions of the link table that a program of these subsystems defines
# (every subsystem of the function's module is among them) and must not.
function(sim25d_module_functions subsystems present_var absent_var)
  set(present)
  set(absent)
  foreach(row IN LISTS SIM25D_MODULE_LINKS)
    sim25d_table_row("${row}" module needs function)
    sim25d_module_subsystems(${module} module_subsystems)
    if(NOT module_subsystems)
      continue()
    endif()
    set(carried TRUE)
    foreach(sub IN LISTS module_subsystems)
      if(NOT sub IN_LIST subsystems)
        set(carried FALSE)
      endif()
    endforeach()
    if(carried)
      list(APPEND present ${function})
    else()
      list(APPEND absent ${function})
    endif()
  endforeach()
  set(${present_var} ${present} PARENT_SCOPE)
  set(${absent_var} ${absent} PARENT_SCOPE)
endfunction()

# sim25d_check_symbols(<name> <file> <present> <absent> <aggregate>)
# After <file> is built, checks that it defines every function of <present>
# and none of <absent> (target <name>_symbols, which <aggregate> builds).
function(sim25d_check_symbols name file present absent aggregate)
  string(REPLACE ";" "|" present "${present}")
  string(REPLACE ";" "|" absent "${absent}")
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/symbols/${name}.checked)
  file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/symbols)
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DFILE=${file} "-DPRESENT=${present}" "-DABSENT=${absent}"
            -P ${PROJECT_SOURCE_DIR}/cmake/Sim25dCheckSymbols.cmake
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${file} ${PROJECT_SOURCE_DIR}/cmake/Sim25dCheckSymbols.cmake
    COMMENT "Checking the functions ${name} defines"
    VERBATIM)
  add_custom_target(${name}_symbols DEPENDS ${stamp})
  add_dependencies(${aggregate} ${name}_symbols)
endfunction()

# The module and every module it needs, directly or through others.
function(sim25d_module_closure module out_var)
  set(closure)
  set(todo ${module})
  while(todo)
    list(POP_FRONT todo m)
    if(m IN_LIST closure)
      continue()
    endif()
    list(APPEND closure ${m})
    foreach(row IN LISTS SIM25D_MODULE_LINKS)
      sim25d_table_row("${row}" row_module needs function)
      if(row_module STREQUAL m)
        list(APPEND todo ${needs})
      endif()
    endforeach()
  endwhile()
  set(${out_var} ${closure} PARENT_SCOPE)
endfunction()

# Builds every module whose subsystems are in the tree, with its link check.
function(sim25d_object_modules)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/modules)
  file(MAKE_DIRECTORY ${dir})
  add_custom_target(sim25d_modules)
  add_dependencies(sim25d_deliverables sim25d_modules)

  # Assign every source of every library of the table's subsystems.
  set(modules)
  set(subsystems)
  foreach(row IN LISTS SIM25D_MODULE_SOURCES)
    sim25d_table_row("${row}" module sub patterns)
    if(EXISTS ${PROJECT_SOURCE_DIR}/${sub}/CMakeLists.txt AND NOT sub IN_LIST subsystems)
      list(APPEND subsystems ${sub})
    endif()
  endforeach()
  foreach(sub IN LISTS subsystems)
    sim25d_subsystem_libraries(${sub} libs)
    foreach(lib IN LISTS libs)
      get_target_property(sources ${lib} SOURCES)
      list(FILTER sources EXCLUDE REGEX "^\\$<")
      foreach(source IN LISTS sources)
        get_filename_component(file ${source} NAME)
        set(owner)
        foreach(row IN LISTS SIM25D_MODULE_SOURCES)
          sim25d_table_row("${row}" module row_sub patterns)
          if(NOT row_sub STREQUAL sub)
            continue()
          endif()
          if(patterns)
            sim25d_name_alternatives("${patterns}" alternatives)
            if(NOT file MATCHES "^${alternatives}$")
              continue()
            endif()
          endif()
          set(owner ${module})
          break()
        endforeach()
        if(NOT owner)
          message(FATAL_ERROR "${sub}/${file} is in no object module: add it to SIM25D_MODULE_SOURCES")
        endif()
        list(APPEND ${owner}_${lib} ${file})
        list(APPEND ${owner}_libs ${lib})
        list(APPEND modules ${owner})
      endforeach()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES modules)
  if(gpu_host_obj IN_LIST modules AND NOT SIM25D_CUDA)
    message(STATUS "Object module gpu_host_obj is left out: without nvcc it would lack the device kernels")
    list(REMOVE_ITEM modules gpu_host_obj)
  endif()
  set(unchecked ${modules})
  foreach(row IN LISTS SIM25D_MODULE_LINKS)
    sim25d_table_row("${row}" module needs function)
    list(REMOVE_ITEM unchecked ${module})
  endforeach()
  if(unchecked)
    message(FATAL_ERROR "Object modules without a row in SIM25D_MODULE_LINKS: ${unchecked}")
  endif()

  foreach(module IN LISTS modules)
    list(REMOVE_DUPLICATES ${module}_libs)
    set(objects)
    foreach(lib IN LISTS ${module}_libs)
      # CMake names the object of a source after the source: X.cpp gives X.cpp.o.
      sim25d_name_alternatives("${${module}_${lib}}" alternatives)
      list(APPEND objects "$<FILTER:$<TARGET_OBJECTS:${lib}>,INCLUDE,/${alternatives}\\.o$>")
    endforeach()
    add_custom_command(
      OUTPUT ${dir}/${module}.o
      COMMAND ${CMAKE_LINKER} -r -o ${dir}/${module}.o ${objects}
      DEPENDS ${${module}_libs}
      COMMENT "Object module ${module}"
      COMMAND_EXPAND_LISTS VERBATIM)
    install(FILES ${dir}/${module}.o DESTINATION .)
  endforeach()

  file(CONFIGURE OUTPUT ${dir}/link_check_main.cpp CONTENT "int main() { return 0; }\n")
  foreach(row IN LISTS SIM25D_MODULE_LINKS)
    sim25d_table_row("${row}" module needs function)
    if(NOT module IN_LIST modules)
      continue()
    endif()
    sim25d_module_closure(${module} needed)
    set(objects)
    set(libs)
    foreach(m IN LISTS needed)
      list(APPEND objects ${dir}/${m}.o)
      list(APPEND libs ${${m}_libs})
    endforeach()
    sim25d_platform_items(platform ${libs})
    add_executable(${module}_link_check EXCLUDE_FROM_ALL ${dir}/link_check_main.cpp ${objects})
    target_link_libraries(${module}_link_check PRIVATE sim25d_foundation ${platform})
    add_dependencies(sim25d_modules ${module}_link_check)
    sim25d_check_symbols(${module} ${dir}/${module}.o "${function}" "" sim25d_modules)
  endforeach()
  install(TARGETS sim25d_foundation ARCHIVE DESTINATION .)
endfunction()
