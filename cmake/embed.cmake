# orlo_embed(<symbol> <input file> <output .cpp>)
# Generates a C++ source that defines `std::string_view orlo::embedded::<symbol>()` holding the
# bytes of the input file. Regenerated whenever the input changes.
set(ORLO_EMBED_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/embed_file.cmake")

function(orlo_embed symbol input output)
  add_custom_command(
    OUTPUT "${output}"
    COMMAND ${CMAKE_COMMAND} -DSYMBOL=${symbol} -DINPUT=${input} -DOUTPUT=${output} -P "${ORLO_EMBED_SCRIPT}"
    DEPENDS "${input}" "${ORLO_EMBED_SCRIPT}"
    COMMENT "Embedding ${input}"
    VERBATIM)
endfunction()

# orlo_embed_dir(<symbol> <folder> <glob> <output .cpp>)
# Generates a C++ source defining
#   std::optional<std::string_view> orlo::embedded::<symbol>(std::string_view name)
# that returns the bytes of <folder>/<name>.<ext> for every file matching the glob, so code can
# ask for a file that may not exist in this build.
set(ORLO_EMBED_DIR_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/embed_dir.cmake")

function(orlo_embed_dir symbol folder glob output)
  file(GLOB inputs CONFIGURE_DEPENDS "${folder}/${glob}")
  list(SORT inputs)
  add_custom_command(
    OUTPUT "${output}"
    COMMAND ${CMAKE_COMMAND} -DSYMBOL=${symbol} "-DINPUTS=${inputs}" -DOUTPUT=${output} -P "${ORLO_EMBED_DIR_SCRIPT}"
    DEPENDS ${inputs} "${ORLO_EMBED_DIR_SCRIPT}"
    COMMENT "Embedding ${folder}/${glob}"
    VERBATIM)
endfunction()
