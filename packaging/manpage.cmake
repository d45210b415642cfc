# Writes a manual page from a program's own --help text, so the page and the
# program never say different things. With SUBCOMMANDS set, each command that
# the help lists under "Commands:" gets a section with its own --help.
#
#   cmake -DPROGRAM=path -DNAME=orvane-cli -DSUMMARY=text -DVERSION=x.y.z
#         [-DSUBCOMMANDS=ON] -DOUTPUT=file.1 -P manpage.cmake

function(run_help out)
  execute_process(COMMAND ${PROGRAM} ${ARGN} --help
                  OUTPUT_VARIABLE text RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} ${ARGN} --help failed (${status})")
  endif()
  # Qt's usage line names the program as it was started.
  string(REPLACE "${PROGRAM}" "${NAME}" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Help text as roff: kept as it is laid out, with roff's special characters
# made plain.
function(as_roff out text)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${out} ".nf\n${text}\n.fi\n" PARENT_SCOPE)
endfunction()

run_help(help)
string(TOUPPER "${NAME}" title)
string(TIMESTAMP date "%Y-%m-%d" UTC)
set(page ".TH ${title} 1 \"${date}\" \"Orvane Support ${VERSION}\" \"User Commands\"\n")
string(APPEND page ".SH NAME\n${NAME} \\- ${SUMMARY}\n.SH DESCRIPTION\n")
as_roff(body "${help}")
string(APPEND page "${body}")

if(SUBCOMMANDS)
  string(REGEX MATCH "Commands:\n(  [^\n]*\n)+" list "${help}")
  string(REGEX MATCHALL "\n  [a-z][a-z-]*" commands "${list}")
  string(APPEND page ".SH COMMANDS\n")
  foreach(entry IN LISTS commands)
    string(STRIP "${entry}" command)
    run_help(command_help ${command})
    as_roff(body "${command_help}")
    string(APPEND page ".SS ${command}\n${body}")
  endforeach()
endif()

string(APPEND page ".SH FILES\n.TP\n.I ~/.local/share/Orvane Support/\n"
       "settings, debug logs, the port map CommPorts.ini and the upload state files\n"
       ".SH SEE ALSO\n.BR orvane-support (1),\n.BR orvane-cli (1),\n.BR orvane-sim (1)\n")
file(WRITE "${OUTPUT}" "${page}")
