# Turns files under assets/ into byte arrays compiled into the engine (g++ 12 has no #embed).
function(zuvo_embed_file target input symbol)
  set(output ${CMAKE_BINARY_DIR}/embedded/${symbol}.cpp)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${output} -DSYMBOL=${symbol}
            -P ${CMAKE_SOURCE_DIR}/cmake/EmbedOne.cmake
    DEPENDS ${input} ${CMAKE_SOURCE_DIR}/cmake/EmbedOne.cmake
    COMMENT "Embedding ${input}"
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
  set_source_files_properties(${output} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

function(zuvo_embed_assets target)
  file(GLOB_RECURSE assets CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/*)
  foreach(asset IN LISTS assets)
    file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR}/assets ${asset})
    string(MAKE_C_IDENTIFIER "asset_${relative}" symbol)
    zuvo_embed_file(${target} ${asset} ${symbol})
  endforeach()
endfunction()
