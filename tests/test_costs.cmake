# SPDX-License-Identifier: MIT
# Read by ctest once the test programs' tests are discovered: the longest tests, with the
# seconds they take as their COST, start first, so that on a fresh clone (which has no
# timings of an earlier run) none of them starts last and runs alone. Measured at 4 tests
# at once; a test not found here (renamed, or not in this build) is passed over. A
# value-parameterized test's name ends in its parameter, as ctest --show-only lists it.
set(drops_test_costs
  PtyPlayer.ASeekPastTheEndLandsAtTheReportAndThePromptAnswers 23
  WindowUnderXvfb.SeeksShowTheSameRunAsARunThatNeverSought 12
  "Paced/SignalToProcess.EndsWithExitZeroAndWholeOutputs/SIGTERMFall  # GetParam() = (15, Fall)" 8
  "Paced/SignalToProcess.EndsWithExitZeroAndWholeOutputs/SIGINTFall  # GetParam() = (2, Fall)" 8
  "Paced/SignalToProcess.EndsWithExitZeroAndWholeOutputs/SIGHUPFall  # GetParam() = (1, Fall)" 8
  PtyPrompt.AtSpeedMaxThePromptWaitsInWallTimeAndNothingOverwritesTheReport 8
  WindowUnderXvfb.OnePressIsOneKeyByPositionWhateverTheLayout 7
  PtyPlayer.F11PausesTheRunsTimeAndCtrlShiftF11StartsItAgain 7
  FuzzRegression.CommandLineInputsRunClean 6
  WindowUnderXvfb.ThePromptTheFallingDropAndEscAfterTheCycle 6
)
list(LENGTH drops_test_costs length)
math(EXPR last "${length} - 1")
foreach(index RANGE 0 ${last} 2)
  math(EXPR cost_index "${index} + 1")
  list(GET drops_test_costs ${index} test)
  list(GET drops_test_costs ${cost_index} cost)
  set_tests_properties(${test} PROPERTIES COST ${cost})
endforeach()
