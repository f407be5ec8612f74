# Debian's toml++ is a shared library: pellan, which edits Codex's configuration,
# needs it at run time, and the engine must not.
function(needed_libraries binary out)
  execute_process(COMMAND ${READELF} --dynamic ${binary} OUTPUT_VARIABLE dynamic RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "readelf failed on ${binary}")
  endif()
  set(${out} "${dynamic}" PARENT_SCOPE)
endfunction()

needed_libraries(${PELLAN} pellan_needs)
needed_libraries(${KADREL} kadrel_needs)
if(NOT pellan_needs MATCHES "NEEDED[^\n]*libtomlplusplus")
  message(FATAL_ERROR "pellan does not load toml++; this check would prove nothing:\n${pellan_needs}")
endif()
if(kadrel_needs MATCHES "libtomlplusplus")
  message(FATAL_ERROR "kadrel loads toml++:\n${kadrel_needs}")
endif()
