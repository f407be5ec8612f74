# The stand-ins are the tests' instruments, not code under test, and a test starts them
# dozens of times: without the sanitizers and optimised, a start costs milliseconds where a
# sanitized one spent a tenth of a second before main, and the whisper-cli stand-in's tone
# search no longer runs unoptimised.
function(zuvo_standin_target target)
  foreach(property COMPILE_OPTIONS LINK_OPTIONS)
    get_target_property(options ${target} ${property})
    if(options)
      list(FILTER options EXCLUDE REGEX "sanitize")
      set_target_properties(${target} PROPERTIES ${property} "${options}")
    endif()
  endforeach()
  target_compile_options(${target} PRIVATE $<$<CONFIG:Debug>:-O2>)
endfunction()
