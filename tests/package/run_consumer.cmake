# Installs the build in VK_BUILD_DIR into a prefix inside VK_WORK_DIR, then configures, builds
# and runs the consumer project in VK_CONSUMER_SOURCE against it with find_package(vkhl7 CONFIG)
# and with pkg-config. Fails at the first step that fails.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "failed (${code}): ${ARGN}\n${out}\n${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

set(prefix ${VK_WORK_DIR}/prefix)
file(REMOVE_RECURSE ${VK_WORK_DIR})
run(${CMAKE_COMMAND} --install ${VK_BUILD_DIR} --prefix ${prefix})

set(flags)
if(VK_SANITIZE)
  set(flags -DCMAKE_CXX_FLAGS=-fsanitize=address,undefined
            -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined)
endif()
run(${CMAKE_COMMAND} -S ${VK_CONSUMER_SOURCE} -B ${VK_WORK_DIR}/build -G ${VK_GENERATOR}
    -DCMAKE_CXX_COMPILER=${VK_CXX_COMPILER} -DCMAKE_BUILD_TYPE=${VK_BUILD_TYPE}
    -DCMAKE_PREFIX_PATH=${prefix} ${flags})
run(${CMAKE_COMMAND} --build ${VK_WORK_DIR}/build)

# The program reads the shipped libraries from the package's data folder.
run(${VK_WORK_DIR}/build/consumer)
set(expected "PID-5: EVERYMAN^ADAM^A^III\nfamily name: EVERYMAN\ncustom ZAU-1: AAA\nvalue: Cardiology\n")
if(NOT run_output STREQUAL expected)
  message(FATAL_ERROR "consumer printed:\n${run_output}\nexpected:\n${expected}")
endif()

# The same program built with the flags pkg-config gives.
find_program(PKG_CONFIG pkg-config)
if(PKG_CONFIG)
  set(ENV{PKG_CONFIG_PATH} ${prefix}/lib/pkgconfig)
  run(${PKG_CONFIG} --cflags --libs vkhl7)
  separate_arguments(pc_flags UNIX_COMMAND "${run_output}")
  run(${PKG_CONFIG} --variable=datadir vkhl7)
  string(STRIP "${run_output}" datadir)
  set(sanitize)
  if(VK_SANITIZE)
    set(sanitize -fsanitize=address,undefined)
  endif()
  run(${VK_CXX_COMPILER} ${sanitize} "-DVKHL7_DATA_DIR=\"${datadir}\""
      ${VK_CONSUMER_SOURCE}/main.cpp -o ${VK_WORK_DIR}/consumer-pc ${pc_flags})
  run(${VK_WORK_DIR}/consumer-pc)
  if(NOT run_output STREQUAL expected)
    message(FATAL_ERROR "the program built with pkg-config printed:\n${run_output}")
  endif()
endif()
message(STATUS "consumer project built and ran against ${prefix}")
