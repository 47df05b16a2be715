# expect_check_outcome(<what> <status> <error text> <failure>): a check run as a separate cmake
# script on a made-up case either passes (failure empty: status 0) or fails with the failure
# (a regular expression) in what it printed on its error stream; otherwise it stops with what,
# the status and that text. CMake wraps a failure's lines, so runs of blanks and line ends in
# the text count as one blank.
function(expect_check_outcome what status err failure)
  string(REGEX REPLACE "[ \n]+" " " err "${err}")
  if(failure STREQUAL "" AND NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed the check:\n${err}")
  elseif(NOT failure STREQUAL "" AND (status EQUAL 0 OR NOT err MATCHES "${failure}"))
    message(FATAL_ERROR "${what} did not fail the check with \"${failure}\" (status ${status}):\n${err}")
  endif()
endfunction()
