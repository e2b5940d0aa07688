# Checks that the plug-in library exports its registration function and no other symbol.
# Usage: cmake -DLIBRARY=<path> -DNM=<nm> -P check_exports.cmake
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY} OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
message(STATUS "Dynamic symbols of ${LIBRARY}:\n${symbols}")
if(NOT symbols MATCHES "[0-9a-f]+ T LibPellixPluginCApiRegisterWithRegistrar\n")
    message(FATAL_ERROR "LibPellixPluginCApiRegisterWithRegistrar is not exported")
endif()
string(REGEX REPLACE "[0-9a-f]+ T LibPellixPluginCApiRegisterWithRegistrar\n" "" others "${symbols}")
# Version definition entries (type A) are not symbols of the code.
string(REGEX REPLACE "[0-9a-f]+ A [^\n]*\n" "" others "${others}")
if(NOT others STREQUAL "")
    message(FATAL_ERROR "Further symbols exported:\n${others}")
endif()
