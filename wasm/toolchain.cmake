# The WebAssembly build with Debian's emscripten package (apt-get install emscripten).
#
# Its emcc runs its JavaScript tools with the node on PATH, and they find their packages (acorn)
# only in Debian's node folder: with any other node, linking fails unless NODE_PATH names it.
# The variable is set for configuring (CMake's compiler checks link a program) and put in front of
# every link.
set(BUBBLESORT_EMSCRIPTEN_ROOT /usr/share/emscripten CACHE PATH "Where emscripten is installed")
set(BUBBLESORT_NODE_PATH /usr/share/nodejs CACHE PATH "Where emscripten's node packages are")

set(emscripten_toolchain ${BUBBLESORT_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake)
if(NOT EXISTS ${emscripten_toolchain})
  message(FATAL_ERROR "emscripten not found in ${BUBBLESORT_EMSCRIPTEN_ROOT}: apt-get install emscripten, "
                      "or set BUBBLESORT_EMSCRIPTEN_ROOT")
endif()

set(ENV{NODE_PATH} "${BUBBLESORT_NODE_PATH}")
include(${emscripten_toolchain})
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=${BUBBLESORT_NODE_PATH})
