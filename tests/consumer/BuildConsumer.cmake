# Configures, builds and runs the consumer project of this folder in WORK_DIR
# (made afresh), using the core library one of two ways:
#   WAY=subdirectory  includes the source tree MARVANE_SOURCE_DIR;
#   WAY=package       installs the build MARVANE_BINARY_DIR into a prefix
#                     and finds the package there.
# Run with cmake -P; GENERATOR, C_COMPILER, CXX_COMPILER, CXX_FLAGS and
# LINKER_FLAGS repeat the including build's tool chain, so that a consumer of
# an instrumented library is instrumented alike. Fails on the first step
# that fails, with its output.
cmake_minimum_required(VERSION 3.25)

function(run_step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status}):\n${output}")
  endif()
  message(STATUS "${what}: done")
  set(step_output "${output}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
set(consumer_build ${WORK_DIR}/build)
set(configure_options
  -G ${GENERATOR}
  -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
  "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}")

if(WAY STREQUAL "subdirectory")
  # No build type: the core compiles unoptimised, which is quickest.
  list(APPEND configure_options -DMARVANE_SOURCE=${MARVANE_SOURCE_DIR})
elseif(WAY STREQUAL "package")
  set(prefix ${WORK_DIR}/prefix)
  run_step("Installing the core library" ${CMAKE_COMMAND} --install ${MARVANE_BINARY_DIR} --prefix ${prefix})
  list(APPEND configure_options -DCMAKE_PREFIX_PATH=${prefix})
else()
  message(FATAL_ERROR "WAY must be subdirectory or package, not \"${WAY}\"")
endif()

run_step("Configuring the consumer" ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR} -B ${consumer_build} ${configure_options})
run_step("Building the consumer" ${CMAKE_COMMAND} --build ${consumer_build} -j 4)
run_step("Running the consumer" ${consumer_build}/consumer)
message(STATUS "${step_output}")
file(REMOVE_RECURSE ${WORK_DIR})
