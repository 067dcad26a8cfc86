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

# orlo_embed_files(<symbol> <output .cpp> <inputs...>)
# Generates a C++ source defining
#   std::optional<std::string_view> orlo::embedded::<symbol>(std::string_view name)
# that returns the bytes of each input file by its name without extension, so code can ask for
# a file that may not exist in this build.
set(ORLO_EMBED_DIR_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/embed_dir.cmake")

function(orlo_embed_files symbol output)
  set(inputs ${ARGN})
  add_custom_command(
    OUTPUT "${output}"
    COMMAND ${CMAKE_COMMAND} -DSYMBOL=${symbol} "-DINPUTS=${inputs}" -DOUTPUT=${output} -P "${ORLO_EMBED_DIR_SCRIPT}"
    DEPENDS ${inputs} "${ORLO_EMBED_DIR_SCRIPT}"
    COMMENT "Embedding ${symbol}"
    VERBATIM)
endfunction()

# orlo_embed_dir(<symbol> <folder> <glob> <output .cpp>): orlo_embed_files for every file of the
# folder that matches the glob.
function(orlo_embed_dir symbol folder glob output)
  file(GLOB inputs CONFIGURE_DEPENDS "${folder}/${glob}")
  list(SORT inputs)
  orlo_embed_files(${symbol} "${output}" ${inputs})
endfunction()

# orlo_join_script(<name> <folder> <output .js>)
# Joins the parts of a page script, listed in order in <folder>/parts.txt (one file name a line;
# "#" starts a comment), into one script inside one closure. The page then gets one script, and
# the joining happens here, once, not at each start.
set(ORLO_JOIN_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/join_script.cmake")

function(orlo_join_script name folder output)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${folder}/parts.txt")
  file(STRINGS "${folder}/parts.txt" lines)
  set(inputs "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "#.*$" "" line "${line}")
    string(STRIP "${line}" line)
    if(NOT line STREQUAL "")
      list(APPEND inputs "${folder}/${line}")
    endif()
  endforeach()
  add_custom_command(
    OUTPUT "${output}"
    COMMAND ${CMAKE_COMMAND} -DNAME=${name} "-DINPUTS=${inputs}" -DOUTPUT=${output} -P "${ORLO_JOIN_SCRIPT}"
    DEPENDS ${inputs} "${folder}/parts.txt" "${ORLO_JOIN_SCRIPT}"
    COMMENT "Joining the page script ${name}"
    VERBATIM)
endfunction()
