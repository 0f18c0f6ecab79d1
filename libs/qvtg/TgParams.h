// Timing-generator vocabulary shared by the program, the timing-generator
// library binding and the type library: pulser types, parameter and process
// ids, error codes and the value enumerations, each as one X-macro list in the
// type library's declaration order (not always ascending). Plain constants.
#pragma once

#include <cstdint>

// Every list is X(name, value, help string); "" where the member has none.
// QVTG_TYPES, help string "Pulser types".
#define LUMETRA_QVTG_TYPES_LIST(X) \
    X(QVTG_NONE, 0, "No pulser") \
    X(QV_VANTOR, 1, "Vantor pulser") \
    X(QV_STROBIX, 2, "Strobix pulser") \
    X(SRS_DG535, 3, "DG535 pulser") \
    X(QV_KESTRA, 4, "Kestra pulser")

// QVTG_ERROR_CODES: what TGC_ERROR_CODE (3002) returns after a failed call.
#define LUMETRA_QVTG_ERROR_CODES_LIST(X) \
    X(EC_QVTG_NO_ERROR, 0, "No error") \
    X(EC_QVTG_UNSUPPORTED_PARM_ERROR, 1, "Invalid TG_CMD|TG_PROCESS") \
    X(EC_QVTG_ILLEGAL_VALUE, 2, "TG_CMD value out of range") \
    X(EC_QVTG_UNINIT_VAR_AT_PROCESS, 3, "Not all necessary TG_CMD's are set before TG_PROCESS") \
    X(EC_VANTOR_NEED_SETTLING_TIME, 1001, "Vantor - Need settling time") \
    X(EC_DG535_ERROR_MASK, 1472, "") \
    X(EC_DG535_UNRECOGNIZED_COMMAND, 1473, "DG535 - Unrecognized command") \
    X(EC_DG535_WRONG_NUMBER_OF_PARAMETERS, 1474, "DG535 - Invalid number of parameters") \
    X(EC_DG535_VALUE_OUTSIZE_RANGE, 1476, "DG535 - Value out of range") \
    X(EC_DG535_WRONG_MODE_FOR_THE_COMMAND, 1480, "DG535 - Invalid mode") \
    X(EC_DG535_DELAY_LINKAGE_ERROR, 1488, "DG535 - Delay linkage error") \
    X(EC_DG535_DELAY_RANGE_ERROR, 1504, "DG535 - Delay range error") \
    X(EC_DG535_RECALLED_DATA_WAS_CORRUPTED, 1472, "DG535 - Recalled data was corrupted") \
    X(EC_QVTG_STROBIX_REACHED_END_OF_RAM, 1601, "Strobix - Out of RAM") \
    X(EC_QVTG_STROBIX_CNTRRAM_READ, 1602, "Strobix - RAM read error") \
    X(EC_QVTG_STROBIX_CNTRRAM_WRITE, 1603, "Strobix - RAM write error") \
    X(EC_QVTG_STROBIX_CNTRRAM_LOAD, 1604, "Strobix - RAM load error") \
    X(EC_QVTG_STROBIX_TRIGGER_COUNT_OVERFLOW, 1605, "Strobix - Trigger count overflow") \
    X(EC_QVTG_COMM_PORT, 2001, "Communication port failure") \
    X(EC_QVTG_COMM_DLL, 2002, "DLL load failure") \
    X(EC_QVTG_SEND_TO_TG_FAILED, 2003, "Write to pulser failure") \
    X(EC_QVTG_READ_FR_TG_FAILED, 2004, "Read from pulser failure") \
    X(EC_QVTG_SHORT_PULSE_DEL_FOR_BRACKET, 9101, "Lumagate - Pulse delay shorter than bracket delay") \
    X(EC_QVTG_UNKNOWN_ERROR, 195936478, "Unknown error (bad code)")

// The value goes with TGC_TRIGGER_MODE (11). Modes 2 and 3 do not suit every pulser: the help
// strings tie single shot to Strobix and DG535, and its internally triggered form to Strobix
// alone.
#define LUMETRA_QVTG_TRIGMODES_LIST(X) \
    X(USE_INTERNAL_TRIG, 0, "Internal trigger") \
    X(USE_EXTERNAL_TRIG, 1, "Externel trigger") \
    X(USE_SINGLESHOT, 2, "Strobix|DG535 - Single shot") \
    X(USE_SINGLESHOT_INTERNAL, 3, "Strobix - Single shot (internal trigger)")

// The value goes with TGC_SLOPE (14). Zero is a real choice here, so a field left at zero cannot
// be told from one set to negative slope on purpose.
#define LUMETRA_QVTG_SLOPE_LIST(X) \
    X(NEGATIVE_SLOPE, 0, "Negative slope") \
    X(POSITIVE_SLOPE, 1, "Positive slope")

// The value goes with TGC_TERMINATION (15) and is a code, not a resistance: fifty ohms is sent as
// 0, not as 50.
#define LUMETRA_QVTG_TERMINATION_LIST(X) \
    X(FIFTY_OHMS, 0, "Fifty ohms") \
    X(HIGH_Z, 1, "High impedence")

// The value goes with TGC_COUPLING (16). Zero means AC, so a zeroed setting selects AC coupling
// rather than leaving the coupling unset.
#define LUMETRA_QVTG_COUPLING_LIST(X) \
    X(AC_COUPLED, 0, "AC coupled") \
    X(DC_COUPLED, 1, "DC coupled")

// The value goes with TGC_PULSE_DELAY_FROM (25). The same numbers have other meanings elsewhere:
// 1601 is also TGC_TRIGGER_COUNT, TGP_RESET_TRIGGER_COUNT and EC_QVTG_STROBIX_REACHED_END_OF_RAM.
// What a bare 1601 means therefore depends on the argument or result that carries it.
#define LUMETRA_QVTG_DELAY_FROM_LIST(X) \
    X(STROBIX_EXT_TRIG_IN, 1601, "Calculate delay from Trigger-In") \
    X(STROBIX_T0_OUT, 1602, "Calculate delay from T0")

// Both members are Vantor settings by their help strings, so code that serves several pulser types
// should not expect the others to know them.
#define LUMETRA_QVTG_GATINGMODE_LIST(X) \
    X(GATING_DISABLED, 0, "Vantor - Disabled") \
    X(GATING_ENABLED, 1, "Vantor - Enabled")

// One list serves two parameters: the help strings of TGC_AUXTRIGSYNC_MODE (1011) and
// TGC_DELTRIGSYNC_MODE (1012) both point here. A changed value therefore alters the meaning of the
// aux and the delay trigger settings together.
#define LUMETRA_QVTG_TRIGSYNCMODES_LIST(X) \
    X(SYNC_TO_TRIGGER, 0, "Vantor - Synchronize to trigger") \
    X(SYNC_TO_GATE, 1, "Vantor - Synchronize to gate")

// Zero is the continuous mode, so a zeroed setting means plain pulsing and sequential pulsing has
// to be asked for with 1.
#define LUMETRA_QVTG_PULSING_MODE_LIST(X) \
    X(CONTINUOUS_PULSE, 0, "Vantor - Continuous pulse") \
    X(SEQUENTIAL_PULSE, 1, "Vantor - Sequential pulse")

// Numbering starts at 1, so zero is no member. A zeroed variable names neither way of counting and
// must be given a value before it is used.
#define LUMETRA_QVTG_STROBIX_TRIG_COUNT_TYPE_LIST(X) \
    X(TRIGCNT_MAIN, 1, "Strobix - Count main triggers only") \
    X(TRIGCNT_MAIN_BURST, 2, "Strobix - Count main and burst triggers")

// The custom delay is -1, the one negative value in these lists, and it is declared first. A range
// check that starts at 0 would turn it away, and 0 itself means the original bracket, not the
// absence of one.
#define LUMETRA_QVTG_BRACKET_TYPE_LIST(X) \
    X(CUSTOM_BRACKET_DELAY, -1, "") \
    X(ORIGINAL_BRACKET, 0, "Lumagate - Original bracket") \
    X(GEN4_BRACKET, 1, "Lumagate - GenIV bracket")

// The value goes with TGC_SEQ_INC_TYPE (103). It starts at 1, so zero names neither kind of
// increment, and a truth test cannot tell fixed from exponential because both are non-zero.
#define LUMETRA_QVTG_INCREMENT_TYPES_LIST(X) \
    X(INC_FIXED, 1, "Fixed increment") \
    X(INC_EXPONENTIAL, 2, "Exponential increment")

// TG_CMD, help string "Pulser settings": parameter ids of the get, set and range calls.
#define LUMETRA_TG_CMD_LIST(X) \
    X(TGC_DELAY_GEN_CONTROL, 0, "") \
    X(TGC_TRIGGER_MODE, 11, "Specify the trigger source (QVTG_TRIGMODES)") \
    X(TGC_TRIG_FREQUENCY, 12, "Internal trigger frequency") \
    X(TGC_EXT_TRIG_THRESHOLD, 13, "External trigger threshold") \
    X(TGC_SLOPE, 14, "External trigger slope (QVTG_SLOPE)") \
    X(TGC_TERMINATION, 15, "External trigger termination (QVTG_TERMINATION)") \
    X(TGC_COUPLING, 16, "External trigger coupling (QVTG_COUPLING)") \
    X(TGC_MAIN_TRIGGER, 17, "") \
    X(TGC_PULSE_WIDTH, 21, "Gate pulse width") \
    X(TGC_PULSE_WIDTH_UNITS, 22, "Gate pulse width units") \
    X(TGC_PULSE_DELAY, 23, "Gate pulse delay") \
    X(TGC_PULSE_DELAY_UNITS, 24, "Gate pulse delay units") \
    X(TGC_PULSE_DELAY_FROM, 25, "Strobix - Pulse delay measured from (QVTG_DELAY_FROM)") \
    X(TGC_BURST_FREQUENCY, 31, "") \
    X(TGC_BURST_COUNTS, 32, "Number of burst triggers per main trigger") \
    X(TGC_BURST_ACTIVE, 33, "Enable(nonzero)/disable(0) burst triggers") \
    X(TGC_BURST_PERIOD, 34, "Burst trigger period") \
    X(TGC_BURST_PERIOD_UNITS, 35, "") \
    X(TGC_EXT_SYNC_TO_CONT, 67, "") \
    X(TGC_EXT_SYNC_TO_CONT_UNITS, 68, "") \
    X(TGC_AUX_DELAY, 69, "Strobix - Aux delay") \
    X(TGC_AUX_DELAY_UNITS, 70, "Strobix - Aux delay units") \
    X(TGC_SEQ_METHOD, 101, "Sequencing method (QVTG_SEQUENCING_METHOD)") \
    X(TGC_SEQ_NUM_SHOTS, 102, "Number of timing patterns in a sequence") \
    X(TGC_SEQ_INC_TYPE, 103, "Sequencing increment type (QVTG_INCREMENT_TYPE)") \
    X(TGC_SEQ_WIDTH_START, 104, "Initial sequential gate width") \
    X(TGC_SEQ_WIDTH_START_UNITS, 105, "Initial sequential gate width units") \
    X(TGC_SEQ_WIDTH_END, 106, "Final sequential gate width") \
    X(TGC_SEQ_WIDTH_END_UNITS, 107, "Final sequential gate width units") \
    X(TGC_SEQ_DELAY_START, 108, "Initial sequential gate delay") \
    X(TGC_SEQ_DELAY_START_UNITS, 109, "Initial sequential gate delay units") \
    X(TGC_SEQ_DELAY_END, 110, "Final sequential gate delay") \
    X(TGC_SEQ_DELAY_END_UNITS, 111, "Final sequential gate delay units") \
    X(TGC_SEQ_FX_WIDTH_INC, 112, "Fixed sequential width increment") \
    X(TGC_SEQ_FX_WIDTH_INC_UNITS, 113, "Fixed sequential width increment units") \
    X(TGC_SEQ_FX_DELAY_INC, 114, "Fixed sequential delay increment") \
    X(TGC_SEQ_FX_DELAY_INC_UNITS, 115, "Fixed sequential delay increment units") \
    X(TGC_SEQ_ACCUM_REPEAT_WIDTH_DELAY, 116, "") \
    X(TGC_SEQ_ACCUM_REPEAT_SEQUENCE, 117, "") \
    X(TGC_SEQ_FAST_TIMECONSTANT, 118, "Fast sequential time constant") \
    X(TGC_SEQ_FAST_TIMECONSTANTUNITS, 119, "Fast sequential time constant units") \
    X(TGC_SEQ_FAST_AMPLITUDE, 120, "Fast sequential amplitude") \
    X(TGC_SEQ_SLOW_TIMECONSTANT, 121, "Slow sequential time constant") \
    X(TGC_SEQ_SLOW_TIMECONSTANTUNITS, 122, "Slow sequential time constant units") \
    X(TGC_SEQ_SLOW_AMPLITUDE, 123, "Slow sequential amplitude") \
    X(TGC_SEQ_DELAY_ARRAY_HANDLE, 124, "Sequential delay array of doubles") \
    X(TGC_SEQ_WIDTH_ARRAY_HANDLE, 125, "Sequential width array of doubles") \
    X(TGC_SEQ_AUX_ARRAY_HANDLE, 126, "") \
    X(TGC_SEQ_ARRAY_UNITS, 127, "Sequential array units") \
    X(TGC_SEQ_ONCHIP_ACCUM_ARRAY_HANDLE, 128, "") \
    X(TGC_SEQ_CIRCUIT_ARRAY_HANDLE, 190, "") \
    X(TGC_CLB_ACTIVE, 201, "Enable(non-zero)/disable(0) calibration") \
    X(TGC_CLB_T_ZERO_INSERTION_DELAY, 202, "") \
    X(TGC_CLB_START_INSERTION_DELAY, 203, "") \
    X(TGC_CLB_STOP_INSERTION_DELAY, 204, "") \
    X(TGC_CLB_AUX_INSERTION_DELAY, 205, "") \
    X(TGC_PULSING_MODE, 901, "") \
    X(TGC_NAME_STRING, 902, "") \
    X(TGC_VANTOR_SPECIFIC, 1000, "") \
    X(TGC_FRONTPANEL_VIEWRATE, 1001, "Vantor - Front panel view rate") \
    X(TGC_GATINGMODE, 1002, "Vantor - Synch mode (QVTG_TRIGSYNCMODES)") \
    X(TGC_DEL_TRIGTOTRIG, 1003, "Vantor - Trigger to trigger delay") \
    X(TGC_DEL_TRIGTOTRIG_UNITS, 1004, "Vantor - Trigger to trigger delay units") \
    X(TGC_DEL_TRIGTOGATE, 1005, "Vantor - Trigger to gate delay") \
    X(TGC_DEL_TRIGTOGATE_UNITS, 1006, "Vantor - Trigger to gate delay units") \
    X(TGC_AUX_TRIGTOTRIG, 1007, "Vantor - Trigger to trigger aux delay") \
    X(TGC_AUX_TRIGTOTRIG_UNITS, 1008, "Vantor - Trigger to trigger aux delay units") \
    X(TGC_AUX_TRIGTOGATE, 1009, "Vantor - Trigger to gate aux delay") \
    X(TGC_AUX_TRIGTOGATE_UNITS, 1010, "Vantor - Trigger to gate aux delay units") \
    X(TGC_AUXTRIGSYNC_MODE, 1011, "Vantor - Aux trigger synch mode (QVTG_TRIGSYNCMODES)") \
    X(TGC_DELTRIGSYNC_MODE, 1012, "Vantor - Delay trigger synch mode (QVTG_TRIGSYNCMODES)") \
    X(TGC_SWEEP_START_DELAY, 1013, "") \
    X(TGC_SWEEP_START_DEL_UNITS, 1014, "") \
    X(TGC_SWEEP_STEP_SIZE, 1015, "") \
    X(TGC_SWEEP_STEP_SIZE_UNITS, 1016, "") \
    X(TGC_SWEEP_NUM_OF_STEPS, 1017, "") \
    X(TGC_CIRCUIT_IN_USE, 1018, "") \
    X(TGC_DG535_SPECIFIC, 1300, "") \
    X(TGC_NUM_COMMAND_REPEATS, 1301, "DG535 - Number of attempts to send a failed command") \
    X(TGC_DISPLAY_COMMAND_SENT, 1302, "") \
    X(TGC_STROBIX_SPECIFIC, 1600, "") \
    X(TGC_TRIGGER_COUNT, 1601, "Strobix - Get the trigger count (read-only)") \
    X(TGC_TRIGGER_COUNT_TYPE, 1602, "") \
    X(TGC_BRACKET_START_TYPE, 1603, "") \
    X(TGC_BRACKET_STOP_TYPE, 1604, "") \
    X(TGC_ANTICIPATE_TIME, 1605, "Strobix - Anticipator time (microseconds)") \
    X(TGC_ANTICIPATE_ACTIVE, 1606, "Strobix - Enable(non-zero)/disable(0) anticipator") \
    X(TGC_ANTICIPATE_TO_BACKPLANE, 1607, "") \
    X(TGC_TIMING_PATTERN_COUNT, 1608, "") \
    X(TGC_TM_PTTN_COUNT_TYPE, 1609, "") \
    X(TGC_TIMING_USAGE_TYPE, 1610, "") \
    X(TGC_INTERNAL_SYNC_TO_BP, 1611, "") \
    X(TGC_OUTPUT, 1612, "") \
    X(TGC_SEND_INTERNAL_SYNC, 1613, "") \
    X(TGC_ON_CHIP_ACCUM, 1614, "Strobix - Number of triggers for on-chip accumulation") \
    X(TGC_TEMPERATURE, 1615, "Strobix - Get the temperature (read-only)") \
    X(TGC_NVRAM, 1616, "") \
    X(TGC_FINE_DEL_RES_GATE_START, 1617, "") \
    X(TGC_FINE_DEL_RES_GATE_END, 1618, "") \
    X(TGC_FINE_DEL_RES_AUX, 1619, "") \
    X(TGC_KESTRA_SPECIFIC, 1100, "") \
    X(TGC_KESTRA_TRIG_SPEC, 1101, "Kestra - Specify Trigger for Set/Get (QVTG_KESTRA_TRIG_SPEC_TYPE)") \
    X(TGC_KESTRA_USE_2_TRIGS, 1102, "") \
    X(TGC_KESTRA_TRIG2_OP_MODE, 1103, "") \
    X(TGC_KESTRA_CHNNL_SPEC, 1121, "Kestra - Specify Channel for Set/Get (QVTG_KESTRA_CHNNL_SPEC_TYPE)") \
    X(TGC_KESTRA_USE_CHNNL, 1122, "") \
    X(TGC_KESTRA_USE_DELAY, 1123, "Kestra - Use a delay within a channel") \
    X(TGC_KESTRA_USE_WIDTH, 1124, "Kestra - Use a width within a channel") \
    X(TGC_PORT_PARAM, 2000, "") \
    X(TGC_PORT_TYPE, 2001, "") \
    X(TGC_PORT_HANDLE, 2002, "") \
    X(TGC_PORT_NAME, 2003, "") \
    X(TGC_PORT_ADDRESS, 2004, "") \
    X(TGC_BAUDRATE, 2100, "") \
    X(TGC_DATABITS, 2101, "") \
    X(TGC_PARITY, 2102, "") \
    X(TGC_STOPBITS, 2103, "") \
    X(TGC_CTSFLOW, 2104, "") \
    X(TGC_PORT_PARAM_END, 2999, "") \
    X(TGC_DIAG_UTIL, 3000, "") \
    X(TGC_CHECK_ERROR, 3001, "Degree of error checking (QVTG_ERROR_CHECK)") \
    X(TGC_ERROR_CODE, 3002, "Last error code set (QVTG_ERROR_CODE)") \
    X(TGC_RAMCNTR_START, 3601, "") \
    X(TGC_RAMCNTR_START_UNITS, 3602, "") \
    X(TGC_RAMCNTR_START_ARRAY, 3603, "") \
    X(TGC_RAMCNTR_STOP, 3604, "") \
    X(TGC_RAMCNTR_STOP_UNITS, 3605, "") \
    X(TGC_RAMCNTR_STOP_ARRAY, 3606, "") \
    X(TGC_RAMCNTR_AUX, 3607, "") \
    X(TGC_RAMCNTR_AUX_UNITS, 3608, "") \
    X(TGC_RAMCNTR_AUX_ARRAY, 3609, "") \
    X(TGC_RAMCNTR_BRACKET, 3610, "") \
    X(TGC_RAMCNTR_BRACKET_UNITS, 3611, "") \
    X(TGC_RAMCNTR_BRACKET_ARRAY, 3612, "") \
    X(TGC_RAMCNTR_OPCODE, 3613, "") \
    X(TGC_RAMCNTR_OPERAND, 3614, "") \
    X(TGC_RAMCNTR_ARRAY, 3615, "") \
    X(TGC_CR_START, 3616, "") \
    X(TGC_CR_STOP, 3617, "") \
    X(TGC_CR_AUX, 3618, "") \
    X(TGC_CR_BRACKET, 3619, "") \
    X(TGC_KESTRA_TIME, 3101, "") \
    X(TGC_KESTRA_TIME_UNIT, 3102, "") \
    X(TGC_KESTRA_TIME_ARRAY, 3103, "") \
    X(TGC_DIRECT_CONTROL, 4000, "") \
    X(TGC_REGISTER_ADDRESS, 4001, "") \
    X(TGC_REGISTER_VALUE, 4002, "") \
    X(TGC_SCC_PSP_ADDR_READ, 4003, "") \
    X(TGC_SCC_STAT_ADDR_READ, 4004, "") \
    X(TGC_SCC_PSP_ADDR_WRITE, 4005, "") \
    X(TGC_SCC_STAT_ADDR_WRITE, 4006, "") \
    X(TGC_SCC_TARGET_ADDR, 4007, "") \
    X(TGC_SCC_DATA_VALUE, 4008, "") \
    X(TGC_LL_STRING, 4009, "") \
    X(TGC_CONNECTED_INST_PARAM, 9000, "") \
    X(TGC_CONNECTED_TO, 9001, "") \
    X(TGC_INSTR_CLB_ACTIVE, 9002, "") \
    X(TGC_ICORVO_SPECIFIC, 9100, "") \
    X(TGC_USE_FIXED_GATE, 9101, "Lumagate - Use the fixed gate") \
    X(TGC_CLB_SET_WIDTH_ARRAY_HANDLE, 9102, "") \
    X(TGC_CLB_FWHM_ARRAY_HANDLE, 9103, "") \
    X(TGC_CLB_MIN_PROP_ARRAY_HANDLE, 9104, "") \
    X(TGC_CLB_ARRAY_SIZE, 9105, "") \
    X(TGC_MAX_CLB_ARRAY_SIZE, 9106, "") \
    X(TGC_CLB_2NS_BD_PROP_DEL, 9107, "") \
    X(TGC_BRACKET_TYPE, 9108, "") \
    X(TGC_BRACKET_PULSE, 9109, "") \
    X(TGC_BRACKET_DELAY, 9110, "") \
    X(TGC_BRACKET_DELAY_UNIT, 9111, "") \
    X(TGC_BRACKET_MIN_DELAY, 9112, "") \
    X(TGC_BRACKET_MIN_DELAY_UNIT, 9113, "") \
    X(TGC_CONNECTED_INST_PARAM_END, 9999, "") \
    X(TGC_END_OF_SET_GET_PARM, 10000, "")

// TG_PROCESS, help string "Pulser download processing": the step ids of QVTG_Process.
#define LUMETRA_TG_PROCESS_LIST(X) \
    X(TGP_DELAY_GEN_CONTROL, 0, "") \
    X(TGP_RESET_TIMING_GENERATOR, 1, "") \
    X(TGP_SET_TRIGGER_MODE, 11, "Load main trigger type") \
    X(TGP_SET_TRIGGER_FREQ, 12, "") \
    X(TGP_SET_TRIG_THRESHOLD, 13, "") \
    X(TGP_SET_TRIG_SLOPE, 14, "") \
    X(TGP_SET_TRIG_TERM, 15, "") \
    X(TGP_SET_TRIG_COUPLING, 16, "") \
    X(TGP_SET_MAIN_TRIGGER, 17, "Load main trigger settings ") \
    X(TGP_SET_PULSE_WIDTH, 21, "") \
    X(TGP_SET_PULSE_DELAY, 22, "") \
    X(TGP_SET_GATE_PULSE, 23, "") \
    X(TGP_SET_GATING_MODE, 24, "") \
    X(TGP_SET_TIMING_PATTERN, 25, "Load a timing pattern") \
    X(TGP_SET_BRACKET, 61, "") \
    X(TGP_SET_EXT_SYNC_TO_CONT, 62, "") \
    X(TGP_AUX_DELAY, 63, "") \
    X(TGP_BURST_FREQUENCY, 31, "") \
    X(TGP_BURST_COUNTS, 32, "") \
    X(TGP_BURST_ACTIVE, 33, "") \
    X(TGP_SET_BURST, 34, "Load burst settings") \
    X(TGP_GEN_SEQUENCE_ARRAY, 101, "Generate sequential arrays") \
    X(TGP_PRELOAD_SEQUENCE, 102, "Vantor/Strobix - load the sequence") \
    X(TGP_SET_FRONTPANEL_VIEWRATE, 1001, "Load front panel view rate") \
    X(TGP_SEQ_ADD, 1002, "") \
    X(TGP_SEQ_CLEAR, 1003, "Load sequential clear") \
    X(TGP_SEQ_SKIP, 1004, "") \
    X(TGP_SEQ_START, 1005, "") \
    X(TGP_SEQ_STOP, 1006, "") \
    X(TGP_SET_DEL_TRIGTOTRIG, 1007, "Load trigger to trigger delay") \
    X(TGP_SET_DEL_TRIGTOGATE, 1008, "Load trigger to gate delay") \
    X(TGP_SET_AUX_TRIGTOTRIG, 1009, "Load trigger to trigger aux delay") \
    X(TGP_SET_AUX_TRIGTOGATE, 1010, "Load trigger to gate aux delay") \
    X(TGP_SET_SWEEP, 1011, "") \
    X(TGP_RESET_TRIGGER_COUNT, 1601, "Reset the trigger count") \
    X(TGP_BRACKET_TYPE, 1602, "") \
    X(TGP_BRACKET_START, 1603, "") \
    X(TGP_BRACKET_STOP, 1604, "") \
    X(TGP_ANTICIPATE_TIME, 1605, "Load anticipator settings") \
    X(TGP_PORT_CONTROL, 2000, "") \
    X(TGP_CREATE_PORT, 2001, "") \
    X(TGP_DESTROY_PORT, 2002, "") \
    X(TGP_RESET_PORT, 2003, "") \
    X(TGP_DIAG_UTIL, 3000, "") \
    X(TGP_WRITE_COUNTER_RAM, 3601, "") \
    X(TGP_READ_COUNTER_RAM, 3602, "") \
    X(TGP_RESET_COUNTER_RAM, 3603, "") \
    X(TGP_LOAD_COUNTER_FROM_RAM, 3604, "") \
    X(TGP_CONVERT_START_TO_TIME, 3605, "") \
    X(TGP_CONVERT_STOP_TO_TIME, 3606, "") \
    X(TGP_CONVERT_AUX_TO_TIME, 3607, "") \
    X(TGP_CONVERT_BRACKET_TO_TIME, 3608, "") \
    X(TGP_WRITE_COUNTER_RAM_ARRAY, 3609, "") \
    X(TGP_KESTRA_CONV_TIME_TO_COUNT, 3101, "") \
    X(TGP_KESTRA_CONV_COUNT_TO_TIME, 3102, "") \
    X(TGP_DIRECT_CONTROL, 4000, "") \
    X(TGP_WRITE_TG, 4001, "") \
    X(TGP_READ_TG, 4002, "") \
    X(TGP_SCC_WRITE_TG, 4003, "") \
    X(TGP_SCC_READ_TG, 4004, "")

// The enumerations themselves, for code that passes the ids.
#define LUMETRA_TG_ENUMERATOR(name, value, help) name = value,
// The enumerator macro drops the help text, so X(SRS_DG535, 3, ...) becomes "SRS_DG535 = 3,". The
// enum is unscoped with a fixed int32_t base, so members pass straight into the library's int32_t
// arguments. SimInstrument::WriteLine tests for a literal 3, so that number cannot change here
// alone.
enum QVTG_TYPES : int32_t { LUMETRA_QVTG_TYPES_LIST(LUMETRA_TG_ENUMERATOR) };
// The order is not ascending: 1100 follows 1619 and 3101 follows 3619. A binary search over the
// expanded list would miss ids unless it is sorted first. No value occurs twice, so each id can
// have its own case label in a switch.
enum TG_CMD : int32_t { LUMETRA_TG_CMD_LIST(LUMETRA_TG_ENUMERATOR) };
// Step ids share their number range with TG_CMD but do not always match it: 12 concerns the
// trigger frequency in both, while 22 is TGP_SET_PULSE_DELAY here and TGC_PULSE_WIDTH_UNITS there.
// Both enums convert silently to int32_t, so the compiler will not catch an id passed to the wrong
// call.
enum TG_PROCESS : int32_t { LUMETRA_TG_PROCESS_LIST(LUMETRA_TG_ENUMERATOR) };
// The DG535 codes are 1472 plus one bit: 1473 adds 1, 1476 adds 4 and 1504 adds 32. Two bits
// together, such as 1472 + 1 + 4 = 1477, match no member. EC_DG535_ERROR_MASK and
// EC_DG535_RECALLED_DATA_WAS_CORRUPTED are both 1472, so a switch cannot have a case for each, and
// a search by value from the top meets the mask first, whose help text is empty.
enum QVTG_ERROR_CODES : int32_t { LUMETRA_QVTG_ERROR_CODES_LIST(LUMETRA_TG_ENUMERATOR) };
// QVTG_GetULongParam writes through a uint32_t pointer, and a pointer to this enum does not
// convert to that. Read into a uint32_t first, then cast the result to the enum.
enum QVTG_TRIGMODES : int32_t { LUMETRA_QVTG_TRIGMODES_LIST(LUMETRA_TG_ENUMERATOR) };
// The fixed base type lets a cast hold any int32_t, so static_cast<QVTG_SLOPE>(7) is valid C++ yet
// names no slope. Code that takes the number from outside has to check it for 0 or 1 itself.
enum QVTG_SLOPE : int32_t { LUMETRA_QVTG_SLOPE_LIST(LUMETRA_TG_ENUMERATOR) };
// Members enter the surrounding scope without a prefix, so short names such as HIGH_Z are visible
// to each source that includes this header and must not clash with its other names or macros.
enum QVTG_TERMINATION : int32_t { LUMETRA_QVTG_TERMINATION_LIST(LUMETRA_TG_ENUMERATOR) };
// As AC_COUPLED is 0, using a value as a condition asks "is it DC?". Comparing with the member by
// name keeps that readable.
enum QVTG_COUPLING : int32_t { LUMETRA_QVTG_COUPLING_LIST(LUMETRA_TG_ENUMERATOR) };
// A value-initialised variable of this type holds 0, which is neither member, so the reference
// point has to be set explicitly to 1601 or 1602.
enum QVTG_DELAY_FROM : int32_t { LUMETRA_QVTG_DELAY_FROM_LIST(LUMETRA_TG_ENUMERATOR) };
// Disabled is 0 and enabled is 1, so a plain truth test works on this enum, unlike those whose
// members start at 1.
enum QVTG_GATINGMODE : int32_t { LUMETRA_QVTG_GATINGMODE_LIST(LUMETRA_TG_ENUMERATOR) };
// The numbers 0 and 1 equal those of QVTG_GATINGMODE and QVTG_PULSING_MODE. Once a member is
// converted for a library call, nothing in the value shows which enum it came from.
enum QVTG_TRIGSYNCMODES : int32_t { LUMETRA_QVTG_TRIGSYNCMODES_LIST(LUMETRA_TG_ENUMERATOR) };
// This has the same two numbers as the gating and sync enums, so a mix-up among them cannot be
// found by a range check, only by looking at the parameter id used with the value.
enum QVTG_PULSING_MODE : int32_t { LUMETRA_QVTG_PULSING_MODE_LIST(LUMETRA_TG_ENUMERATOR) };
// An index into a table of these members needs 1 taken off: TRIGCNT_MAIN (1) is the first entry
// and TRIGCNT_MAIN_BURST (2) the second.
enum QVTG_STROBIX_TRIG_COUNT_TYPE : int32_t { LUMETRA_QVTG_STROBIX_TRIG_COUNT_TYPE_LIST(LUMETRA_TG_ENUMERATOR) };
// The base type must stay signed for CUSTOM_BRACKET_DELAY. Held in a uint32_t, -1 becomes
// 4294967295, so cast it back to int32_t before comparing it as a number.
enum QVTG_BRACKET_TYPE : int32_t { LUMETRA_QVTG_BRACKET_TYPE_LIST(LUMETRA_TG_ENUMERATOR) };
// This is the last use of LUMETRA_TG_ENUMERATOR before it is undefined. The enum for a new list
// has to be declared above the #undef, or the macro name will no longer expand.
enum QVTG_INCREMENT_TYPES : int32_t { LUMETRA_QVTG_INCREMENT_TYPES_LIST(LUMETRA_TG_ENUMERATOR) };
#undef LUMETRA_TG_ENUMERATOR

// The time-units code of every units parameter (6 is not used).
enum TgTimeUnits : int32_t {
    // Codes start here, so zero names no unit. TGC_ANTICIPATE_TIME (1605) is given in microseconds
    // by its help string and has no units id beside it, unlike TGC_PULSE_WIDTH (21) with its units
    // in 22.
    TG_UNITS_MICROSECONDS = 1,
    // One millisecond is 1000 microseconds, so a value of 2.5 with code 2 is the same time as 2500
    // with code 1. A value and its units code have to be changed together.
    TG_UNITS_MILLISECONDS = 2,
    // From code 1 to 3 each step is a factor of 1000, but the pattern ends here: the next step, to
    // minutes, is a factor of 60. A conversion therefore needs a factor per code, not a power of
    // 1000.
    TG_UNITS_SECONDS = 3,
    // One minute is 60,000,000,000 nanoseconds, more than 32 bits can hold, so a conversion to
    // small units needs a double or a 64-bit integer.
    TG_UNITS_MINUTES = 4,
    // An hour is 3.6e15 picoseconds, still below 2^53 (about 9.0e15), so a double holds it
    // exactly. Three hours, 1.08e16, are past that limit, where not every whole picosecond can be
    // represented.
    TG_UNITS_HOURS = 5,
    // The codes do not follow the size of the unit: nanoseconds (7) come after hours (5).
    // Comparing two codes says nothing about which time is longer, so convert both values to one
    // unit first.
    TG_UNITS_NANOSECONDS = 7,
    // This is the highest code and the smallest unit: 1500 with code 8 is 1.5 nanoseconds. A table
    // indexed directly by code needs nine entries, with 0 and 6 marked as invalid.
    TG_UNITS_PICOSECONDS = 8,
};
