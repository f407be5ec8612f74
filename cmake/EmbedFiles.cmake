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
  set_source_files_properties(${output} PROPERTIES SKIP_PRECOMPILE_HEADERS ON SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# The built-in caption faces come from npm font packages that scripts/install-deps installs
# into assets/fonts/node_modules from the pinned package-lock.json.
set(ZUVO_FONT_PACKAGES ${CMAKE_SOURCE_DIR}/assets/fonts/node_modules/@expo-google-fonts)
set(ZUVO_BUILTIN_FONTS
  font_poppins_semibold poppins/600SemiBold/Poppins_600SemiBold.ttf
  font_poppins_bold poppins/700Bold/Poppins_700Bold.ttf
  font_poppins_extrabold poppins/800ExtraBold/Poppins_800ExtraBold.ttf
  font_montserrat_semibold montserrat/600SemiBold/Montserrat_600SemiBold.ttf
  font_montserrat_bold montserrat/700Bold/Montserrat_700Bold.ttf
  font_montserrat_extrabold montserrat/800ExtraBold/Montserrat_800ExtraBold.ttf)
# The faces the review pages load; they are not caption faces.
set(ZUVO_REVIEW_FONTS
  font_dm_sans_regular dm-sans/400Regular/DMSans_400Regular.ttf
  font_dm_sans_bold dm-sans/700Bold/DMSans_700Bold.ttf
  font_fraunces_semibold fraunces/600SemiBold/Fraunces_600SemiBold.ttf)

function(zuvo_embed_fonts target)
  set(rows ${ZUVO_BUILTIN_FONTS} ${ZUVO_REVIEW_FONTS})
  while(rows)
    list(POP_FRONT rows symbol relative)
    set(font ${ZUVO_FONT_PACKAGES}/${relative})
    if(NOT EXISTS ${font})
      message(FATAL_ERROR "Built-in font ${font} is missing; run scripts/install-deps")
    endif()
    zuvo_embed_file(${target} ${font} ${symbol})
  endwhile()
endfunction()

function(zuvo_embed_assets target)
  file(GLOB_RECURSE assets CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/*)
  # The npm install of the font packages is not an asset; its fonts are embedded by name above.
  list(FILTER assets EXCLUDE REGEX "/node_modules/")
  list(FILTER assets EXCLUDE REGEX "/package(-lock)?\\.json$")
  foreach(asset IN LISTS assets)
    file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR}/assets ${asset})
    string(MAKE_C_IDENTIFIER "asset_${relative}" symbol)
    zuvo_embed_file(${target} ${asset} ${symbol})
  endforeach()
  zuvo_embed_fonts(${target})
endfunction()
