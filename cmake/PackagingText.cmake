# Helpers of Packaging.cmake that turn the packaging sources into the installed texts.

# kavrelo_changelog_release(<changelog> <version-var> <date-var>): the upstream version and the
# ISO date (YYYY-MM-DD) of the changelog's top entry.
function(kavrelo_changelog_release changelog version_var date_var)
  file(STRINGS ${changelog} heads REGEX "^kavrelo \\(")
  file(STRINGS ${changelog} trailers REGEX "^ -- ")
  list(GET heads 0 head)
  list(GET trailers 0 trailer)
  if(NOT head MATCHES "^kavrelo \\(([^-)]+)")
    message(FATAL_ERROR "${changelog}: no version in '${head}'")
  endif()
  set(version "${CMAKE_MATCH_1}")
  if(NOT trailer MATCHES ", ([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
    message(FATAL_ERROR "${changelog}: no date in '${trailer}'")
  endif()
  set(day "${CMAKE_MATCH_1}")
  set(year "${CMAKE_MATCH_3}")
  list(FIND _kavrelo_months "${CMAKE_MATCH_2}" month)
  if(month LESS 0)
    message(FATAL_ERROR "${changelog}: no month in '${trailer}'")
  endif()
  math(EXPR month "${month} + 1")
  foreach(part month day)
    if(${part} LESS 10)
      string(REGEX REPLACE "^0*" "0" ${part} "${${part}}")
    endif()
  endforeach()
  set(${version_var} "${version}" PARENT_SCOPE)
  set(${date_var} "${year}-${month}-${day}" PARENT_SCOPE)
endfunction()
set(_kavrelo_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)

# kavrelo_maintainer_problem(<var> <line>): why <line> cannot be a package's Maintainer field
# ("Name <address>" with a real address), or empty when it can.
function(kavrelo_maintainer_problem var line)
  set(problem "")
  if(NOT line MATCHES "^[^<>@]*[^<>@ ] <[^<>@ ]+@[^<>@ ]+\\.[^<>@ .]+>$")
    set(problem "is not \"Name <address>\"")
  elseif(line MATCHES "@([^>]*\\.)?example\\.(org|com|net)>$")
    set(problem "has a placeholder address (example.org, .com and .net are reserved for examples)")
  endif()
  set(${var} "${problem}" PARENT_SCOPE)
endfunction()

# kavrelo_package_maintainer(<var>): KAVRELO_MAINTAINER, else the Debian tools' DEBFULLNAME and
# DEBEMAIL, else the Git identity of the source tree, else the project's own line: the author
# of the commit being packaged, so a fresh clone without a Git identity packages as it is.
# Empty when none is known. A KAVRELO_MAINTAINER that cannot be a Maintainer field stops the
# configuration with the reason (it is never dropped in silence).
function(kavrelo_package_maintainer var)
  set(maintainer "${KAVRELO_MAINTAINER}")
  if(maintainer)
    kavrelo_maintainer_problem(problem "${maintainer}")
    if(problem)
      message(FATAL_ERROR "KAVRELO_MAINTAINER \"${maintainer}\" ${problem}; give the package's maintainer as "
                          "-DKAVRELO_MAINTAINER=\"Name <address>\", or leave it out for the project's own")
    endif()
  endif()
  if(NOT maintainer AND DEFINED ENV{DEBFULLNAME} AND DEFINED ENV{DEBEMAIL})
    set(maintainer "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
  endif()
  find_program(GIT_EXECUTABLE git)
  if(NOT maintainer AND GIT_EXECUTABLE)
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${PROJECT_SOURCE_DIR} config user.name
                    OUTPUT_VARIABLE name OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${PROJECT_SOURCE_DIR} config user.email
                    OUTPUT_VARIABLE address OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(name AND address)
      set(maintainer "${name} <${address}>")
    endif()
  endif()
  if(NOT maintainer AND GIT_EXECUTABLE)
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${PROJECT_SOURCE_DIR} log -1 "--format=%an <%ae>"
                    OUTPUT_VARIABLE line OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    kavrelo_maintainer_problem(problem "${line}")
    if(line AND NOT problem)
      set(maintainer "${line}")
    endif()
  endif()
  set(${var} "${maintainer}" PARENT_SCOPE)
endfunction()

# kavrelo_gzip(<input> <output>): compressed at build time, without name or time stamp in the
# header (gzip -n) so the result depends on the text alone.
function(kavrelo_gzip input output)
  add_custom_command(OUTPUT ${output}
    COMMAND gzip -9 -n -c ${input} > ${output}
    DEPENDS ${input}
    COMMENT "Compressing ${output}")
endfunction()

# kavrelo_copyright_fields(<header-var> <licence-var> <licence file text> <homepage>): the
# copyright file's header paragraph (Upstream-Name, Source when known) and the licence text as a
# field continuation (each line indented, empty lines as " .").
function(kavrelo_copyright_fields header_var licence_var licence homepage)
  set(header "Upstream-Name: Kavrelo")
  if(homepage)
    string(APPEND header "\nSource: ${homepage}")
  endif()
  # The notice above the grant is in the Copyright field already.
  string(FIND "${licence}" "Permission is hereby granted" start)
  string(SUBSTRING "${licence}" ${start} -1 text)
  string(STRIP "${text}" text)
  string(REGEX REPLACE "\n\n" "\n.\n" text "${text}")
  string(REGEX REPLACE "\n" "\n " text "${text}")
  set(${header_var} "${header}" PARENT_SCOPE)
  set(${licence_var} " ${text}" PARENT_SCOPE)
endfunction()

# kavrelo_metainfo(<template> <output>): the AppStream metadata, with the home page and the
# screenshots only when their addresses are configured.
function(kavrelo_metainfo template output)
  file(READ ${template} text)
  if(NOT KAVRELO_HOMEPAGE)
    string(REGEX REPLACE "[ ]*<url type=\"homepage\">[^\n]*\n" "" text "${text}")
  endif()
  if(NOT KAVRELO_SCREENSHOT_URL)
    string(REGEX REPLACE "[ ]*<screenshots>.*</screenshots>\n" "" text "${text}")
  endif()
  string(CONFIGURE "${text}" text @ONLY)
  file(CONFIGURE OUTPUT ${output} CONTENT "${text}" @ONLY)
endfunction()
