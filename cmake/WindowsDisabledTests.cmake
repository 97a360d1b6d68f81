# Included by CTest after the unit tests are discovered: tests whose expectations are POSIX
# facts stay in the Windows build (they compile and their other tests run) but are not run.
set(_golden_posix_expectations
  # errno texts ("No such file or directory (os error 2)") where Windows has its own messages
  GoldenFiles.ReportsEachFailureWithThePathAndTheReason
  GoldenFiles.AMissingGoldenDirectoryFailsEveryRead
  GoldenFiles.ThePathIsShownWithInvalidBytesReplaced
  Checks.TheGoldenFileIsReadOnlyByTheCheck
  Checks.AGoldenFileThatCannotBeWrittenFailsTheCase
  RunOrFail.AStartFailureNamesTheRunAndTheSystemError
  SandboxHome.AFailureToCreateItIsAnUnexpectedError
  # shell scripts as stand-in tools, bash, signals, "/" as the only separator
  SandboxHome.HoldsOnlyTheSettingsFileAndIsGoneWhenReleased
  ShellQuote.BashReadsTheQuotedTextAsOneUnchangedWord
  RunCommand.HandsTheEnvironmentToTheChild
  RunCommand.ASignalEndedRunHasExitCodeMinusOneAndItsSignal
  RunOrFail.ARunThatOutlivesItsLimitFailsWithTheRunMessageAndShowsItsOutput
  RunOrFail.ARunWithinItsLimitIsAnOrdinaryRun
  ShellCommand.RunsAToolWhosePathIsNotUtf8
  DescriptionDirectories.FollowTerminfoThenTerminfoDirsOrTheFixedList
  FindDescriptionFile.TriesTheFirstCharacterThenItsHexCodeInEachExistingDirectory
  FindDescriptionFile.AnyKindOfEntryCounts
  FindDescriptionFile.TerminfoComesFirstAndHomeOnlyWithoutTerminfoDirs
  FindDescriptionFile.AnEmptyTerminfoDirsPartIsTheSystemDirectory
  # environment values that are bytes, not UTF-16 text
  ShellCommand.StartsTheSameToolAsTheDirectForm
  BuildTimeLimits.MalformedValuesStopWithTheirMessage
  BuildTimeLimits.ValueThatIsNotUnicodeKeepsTheDefault
  ParseCommandLine.ErrorMessages
  ParseCommandLine.SettledConfiguration
  ParseCommandLine.MalformedSeedVariableRaisesAFailure
  ParseCommandLine.TimeLimitVariablesAreReadOnlyForTimeFlags
  ParseCommandLine.GateNeedsTheOverrideVariableToBePresent)
foreach(test IN LISTS _golden_posix_expectations)
  set_tests_properties(${test} PROPERTIES DISABLED TRUE)
endforeach()
