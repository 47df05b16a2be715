# expect_run_failed(<what> <status> <out> <err> <said>): a game run that must fail ended with
# status 3, its error stream holding the failure's heading and then said (a regular
# expression); otherwise it stops with what, the status and both streams.
function(expect_run_failed what status out err said)
  if(NOT status EQUAL 3 OR NOT err MATCHES "\\*\\*\\* run failed \\(status 3\\) \\*\\*\\*\n${said}")
    message(FATAL_ERROR "${what} ended with status ${status}, not 3 with why on stderr\n${out}\n${err}")
  endif()
endfunction()
