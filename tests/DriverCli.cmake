# The command line and script runs against bad input and outside events.
set(BW_DRIVER_CASES ${CMAKE_CURRENT_SOURCE_DIR}/scripts/driver_cases.sh)
set(BW_DRIVER_CASE_PATTERNS
  "step-bounds|step=1e-6 exit=2.*step=1e-30 exit=2.*step=0 exit=2.*step=2 exit=2.*step=abc exit=2.*step=0x0.01 exit=2"
  "wait-bounds|line 2: wait 86400 at --step 0.001 runs more than 10000000 frames.*exit=2"
  "frames-64-bit|--frames needs a count.*huge exit=2.*2\\^32 exit=124"
  "no-temp-with-data-dir|exit=0 temp=0"
  "temp-removed-on-term|made=1 exit=143 left=0"
  "script-input|script [^\n]*/folder is a folder, not a script\nfolder exit=2\nbrambleway: standard input is a folder, not a script\nstdin-folder exit=2\nbrambleway: line 1: a NUL byte[^\n]*\nzeros exit=2\nbrambleway: line 209716: the script is longer than 1048576 bytes\nendless exit=2\nbrambleway: line 2: wait needs seconds[^\n]*\nhex exit=2"
  "day-code|--day-code 50083-HN4BW: the code's last character does not match the others[^\n]*\n.*typo exit=2\n.*--day-code ABC: a code has 10 characters, this one 3.*short exit=2\n.*brambleway: code 00000-0000H: the code (was made with other game content|names day 0)[^\n]*\nday0 exit=1"
  "share-whole|plain exit=0\ndrawn exit=0\nsame picture"
  "missing-pieces|brambleway: Package Open error: cannot read [^\n]*unit.pack.*brambleway: GameApp Boot error: the piece templates Chick, Bear, Frog, Rabbit did not load from unit.pack.*exit=1")
foreach(entry IN LISTS BW_DRIVER_CASE_PATTERNS)
  string(FIND "${entry}" "|" bar)
  string(SUBSTRING "${entry}" 0 ${bar} name)
  math(EXPR rest "${bar} + 1")
  string(SUBSTRING "${entry}" ${rest} -1 pattern)
  add_test(NAME DriverCli.${name}
    COMMAND sh ${BW_DRIVER_CASES} ${name} $<TARGET_FILE:brambleway> ${BW_SHIPPED_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/scripts)
  set_tests_properties(DriverCli.${name} PROPERTIES PASS_REGULAR_EXPRESSION "${pattern}" TIMEOUT 60)
endforeach()
