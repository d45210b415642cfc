# Writes the Debian changelog from CHANGELOG.md, so the package's changelog
# and the repository's never say different things. Its newest version must
# be the one being packaged: a release without its entry fails the build.
#
#   cmake -DINPUT=CHANGELOG.md -DPACKAGE=name -DVERSION=x.y.z
#         "-DMAINTAINER=Name <address>" -DOUTPUT=changelog -P changelog.cmake

file(STRINGS "${INPUT}" lines)
set(text "")
set(entry "")
set(first_version "")
set(trailer "")

foreach(line IN LISTS lines)
  if(line MATCHES "^## ([0-9][0-9.]*) \\(([0-9]+-[0-9]+-[0-9]+)\\)$")
    set(version ${CMAKE_MATCH_1})
    # Debian wants the day in RFC 5322 form, weekday included.
    execute_process(COMMAND date -u -R -d "${CMAKE_MATCH_2} 12:00"
                    OUTPUT_VARIABLE day OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    if(first_version STREQUAL "")
      set(first_version ${version})
    endif()
    string(APPEND text "${trailer}${PACKAGE} (${version}) unstable; urgency=medium\n\n")
    set(trailer "\n -- ${MAINTAINER}  ${day}\n\n")
    set(entry ON)
  elseif(NOT entry)
    # The title and the words about the file before the first version.
  elseif(line MATCHES "^- (.+)$")
    string(APPEND text "  * ${CMAKE_MATCH_1}\n")
  elseif(line MATCHES "^  ([^ ].*)$")
    string(APPEND text "    ${CMAKE_MATCH_1}\n")
  elseif(NOT line STREQUAL "")
    message(FATAL_ERROR "${INPUT}: neither a version heading nor a change: ${line}")
  endif()
endforeach()

if(NOT first_version STREQUAL VERSION)
  message(FATAL_ERROR "${INPUT}: the newest version is '${first_version}', not ${VERSION}: add its entry")
endif()
string(REGEX REPLACE "\n\n$" "\n" trailer "${trailer}")
file(WRITE "${OUTPUT}" "${text}${trailer}")
