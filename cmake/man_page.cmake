# Writes one gzipped manual page from the built program's own --help, so the page says what
# the command says. Run with cmake -P and:
#   PROGRAM_DIR  the folder of the built program (help2man runs "./vornak" there: it hands the
#                command to a shell, and a build folder's path may hold anything)
#   SUBCOMMAND   the subcommand the page is for, or empty for the command itself
#   VERSION      the version the page names
#   INCLUDE      an optional help2man include file (extra sections)
#   SEE_ALSO     the pages the SEE ALSO section names, separated by commas
#   EPOCH        the page's date, in seconds since 1970 (the changelog's latest entry)
#   HELP2MAN, GZIP, OUTPUT  the tools and the page's path without .gz
cmake_minimum_required(VERSION 3.25)

set(help_option --help)
set(title vornak)
if(SUBCOMMAND)
  set(help_option "${SUBCOMMAND} --help")
  set(title vornak-${SUBCOMMAND})
endif()
separate_arguments(help_args UNIX_COMMAND "${help_option}")
execute_process(COMMAND ./vornak ${help_args} WORKING_DIRECTORY "${PROGRAM_DIR}" OUTPUT_VARIABLE help
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "vornak ${help_option} exited ${status}")
endif()

# The NAME line is the help's first sentence: its first line that is not the usage line.
# (Line by line by hand: a CMake list would split a line at each semicolon.)
set(name "")
set(rest "${help}")
while(name STREQUAL "" AND NOT rest STREQUAL "")
  string(FIND "${rest}" "\n" end)
  if(end EQUAL -1)
    set(line "${rest}")
    set(rest "")
  else()
    string(SUBSTRING "${rest}" 0 ${end} line)
    math(EXPR end "${end} + 1")
    string(SUBSTRING "${rest}" ${end} -1 rest)
  endif()
  string(STRIP "${line}" line)
  if(NOT line STREQUAL "" AND NOT line MATCHES "^[Uu]sage:")
    set(name "${line}")
  endif()
endwhile()
string(REGEX REPLACE "\\.$" "" name "${name}")
if(name STREQUAL "")
  message(FATAL_ERROR "vornak ${help_option} prints no description for the NAME line")
endif()
string(SUBSTRING "${name}" 0 1 first)
string(SUBSTRING "${name}" 1 -1 rest)
string(TOLOWER "${first}" first)
set(name "${first}${rest}")

set(include_file "${OUTPUT}.h2m")
set(text "")
if(INCLUDE)
  file(READ "${INCLUDE}" text)
endif()
string(REPLACE "," ";" SEE_ALSO "${SEE_ALSO}")
set(refs "")
foreach(page IN LISTS SEE_ALSO)
  string(REPLACE "-" "\\-" page "${page}")
  list(APPEND refs ".BR ${page} (1)")
endforeach()
list(JOIN refs ",\n" refs)
file(WRITE "${include_file}" "${text}\n[SEE ALSO]\n${refs}\n")

set(ENV{SOURCE_DATE_EPOCH} "${EPOCH}")
execute_process(COMMAND "${HELP2MAN}" --no-info "--name=${name}" "--help-option=${help_option}"
                        "--version-string=${title} ${VERSION}" "--include=${include_file}" "--output=${OUTPUT}" ./vornak
                WORKING_DIRECTORY "${PROGRAM_DIR}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "help2man failed for ${title}")
endif()
file(REMOVE "${include_file}")
execute_process(COMMAND "${GZIP}" -9nf "${OUTPUT}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip failed for ${OUTPUT}")
endif()
