# Writes the help2man include file of halvik-tool's man page: the sections of
# packaging/halvik-tool.h2m, then a VERBS section with every verb's own --help and its
# example from packaging/halvik-tool-examples.txt. A verb without an example fails the
# build, so that the page keeps one per verb.
#   cmake -DTOOL=halvik-tool -DEXAMPLES=dir/halvik-tool.h2m -DOUTPUT=file.h2m -P verb_sections.cmake

# Text made safe for roff: backslashes, hyphens, and lines that would start a request.
function(roff_text text variable)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${variable} "${text}" PARENT_SCOPE)
endfunction()

execute_process(COMMAND ${TOOL} --help OUTPUT_VARIABLE help RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${TOOL} --help failed")
endif()
string(REGEX REPLACE ".*\nSubcommands:\n" "" verbs "${help}")
string(REGEX MATCHALL "(^|\n)  [a-z][a-z-]*" verbs "${verbs}")

get_filename_component(source_dir ${EXAMPLES} DIRECTORY)
file(STRINGS ${source_dir}/halvik-tool-examples.txt example_lines REGEX "^[a-z]")
file(READ ${EXAMPLES} text)
string(APPEND text "\n[VERBS]\nEach verb has options of its own; \\fBhalvik\\-tool \\fIVERB\\fB \\-\\-help\\fR lists them.\n")
foreach(verb IN LISTS verbs)
  string(STRIP "${verb}" verb)
  execute_process(COMMAND ${TOOL} ${verb} --help OUTPUT_VARIABLE verb_help RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${TOOL} ${verb} --help failed")
  endif()
  # The first line repeats the summary that the heading shows.
  # (string(FIND) rather than a regular expression: CMake's "^" matches again after each
  # replacement.)
  string(FIND "${verb_help}" "\n" end)
  string(SUBSTRING "${verb_help}" 0 ${end} summary)
  math(EXPR end "${end} + 1")
  string(SUBSTRING "${verb_help}" ${end} -1 verb_help)
  string(STRIP "${verb_help}" verb_help)
  set(example "")
  foreach(line IN LISTS example_lines)
    if(line MATCHES "^${verb} +(.*)$")
      set(example "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  if(example STREQUAL "")
    message(FATAL_ERROR "halvik-tool-examples.txt has no example of the verb ${verb}")
  endif()
  roff_text("${summary}" summary)
  roff_text("${verb_help}" verb_help)
  roff_text("${example}" example)
  string(APPEND text ".SS \"${verb}\"\n${summary}\n.PP\n.nf\n${verb_help}\n.fi\n.PP\nExample:\n.PP\n.RS\n.nf\n${example}\n.fi\n.RE\n")
endforeach()
file(WRITE ${OUTPUT} "${text}")
