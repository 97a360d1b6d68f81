# Included by CTest after the unit tests are discovered: the tests that have no meaning on
# Windows stay in the Windows build (they compile and their other tests run) but are not run.
# Everything else checks Windows's own facts there.
set(_golden_no_meaning_on_windows
  # Paths that are not UTF-8: Windows paths and environment values are UTF-16 text, so no file
  # or variable holds these bytes there.
  GoldenFiles.ThePathIsShownWithInvalidBytesReplaced
  ShellCommand.RunsAToolWhosePathIsNotUtf8
  # Signals: no Windows process ends by one (an exception code is its exit code, tested by
  # the golden suite under Wine).
  RunCommand.ASignalEndedRunHasExitCodeMinusOneAndItsSignal
  Checks.ARunWithoutAnExitCodeNeverMatches
  Checks.UpdateModeNeverRecordsARunEndedByASignal
  # Environment values that are bytes: a Windows value is UTF-16 text, and the POSIX setenv
  # shim of these tests turns "\xff" into another valid value there.
  BuildTimeLimits.ValueThatIsNotUnicodeKeepsTheDefault
  ParseCommandLine.SettledConfiguration
  ParseCommandLine.GateNeedsTheOverrideVariableToBePresent
  # The system's descriptions: an empty TERMINFO_DIRS part means "/usr/share/terminfo", which
  # on Windows is a folder on the current drive that holds none.
  FindDescriptionFile.AnEmptyTerminfoDirsPartIsTheSystemDirectory)

# Tests that run bash: they need a Windows bash on the search path (GOLDEN_WINDOWS_BASH).
set(_golden_need_a_windows_bash
  ShellQuote.BashReadsTheQuotedTextAsOneUnchangedWord
  RunOrFail.ARunThatOutlivesItsLimitFailsWithTheRunMessageAndShowsItsOutput)
if(NOT GOLDEN_WINDOWS_BASH_FOUND)
  list(APPEND _golden_no_meaning_on_windows ${_golden_need_a_windows_bash})
endif()
foreach(test IN LISTS _golden_no_meaning_on_windows)
  set_tests_properties(${test} PROPERTIES DISABLED TRUE)
endforeach()
