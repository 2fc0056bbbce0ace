# Read by ctest after the discovered tests: the traces' end-to-end run smooths
# 100001 points point by point and in full on every pass, which under the
# sanitizers on a busy machine takes longer than the usual limit.
set_tests_properties(TraceSweep.EveryPassEqualsAFullRecalculationAndTheHoldItsMaximum
                     PROPERTIES TIMEOUT 300)
# The program is started four times over the session bus, under the
# sanitizers.
set_tests_properties(AutomationBusProgram.AScriptStartsDrivesRestartsAndEndsTheProgram
                     PROPERTIES TIMEOUT 450)
# The program is started once over the session bus and sweeps 100001 points
# under the sanitizers.
set_tests_properties(AutomationTriggerProgram.SingleAnswersAfterItsSweepAndTerminateAnswersBeforeTheEnd
                     PROPERTIES TIMEOUT 450)
