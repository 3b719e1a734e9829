/* Hand-written baselines for the module benchmarks. For each module, the
 * least C module that does the same job: a GUI record of the host's exact
 * shape, entered as the host enters every module, through the record's
 * dispatcher entry called by address, into one switch on the opcode that makes
 * the module's host calls in the same order. The bare call sequences below,
 * called directly, are kept as a second, informative figure. */
#ifndef NW_HAND_WRITTEN_BASELINES_H
#define NW_HAND_WRITTEN_BASELINES_H

#include <stddef.h>
#include <stdint.h>

#include "module_records.h"

#ifdef __cplusplus
extern "C" {
#endif

/* float_divide's plug change: reads plugs 0 and 1, writes the quotient (1.0e30
 * for a zero divisor) into plugs 2 and 3 through `opt`. Four host calls. */
void baselineFloatDivideChange(HostCallback host, GuiHostRecord *record);

/* bool_to_float's "O" message: reads plug 0, then the bits of plug 2 when it is
 * non-zero or of plug 1 when it is zero, and writes those bits into plug 3
 * through `opt`. Three host calls. */
void baselineBoolToFloatMessage(HostCallback host, GuiHostRecord *record);

/* Room for a list text, kept from one change to the next. */
typedef struct ListBuffer {
    uint16_t *text;
    size_t capacity; /* in characters */
} ListBuffer;

void listBufferFree(ListBuffer *buffer);

/* int_to_list's plug change of "In" in Index mode, for a list text whose items
 * all carry an explicit "=value": reads plugs 2 and 0, fetches plug 1's list
 * text (length, then text), walks it once counting commas up to the wanted
 * position, reads that item's value and writes it into plug 1, when the item
 * is there. The host calls of the module's change, in the same order. */
void baselineIntToListIndexChange(HostCallback host, GuiHostRecord *record, ListBuffer *buffer);

/* A baseline module's GUI object; the host holds the address of its record. */
typedef struct BaselineGui {
    GuiHostRecord record;
    HostCallback host;
    int32_t updateDepth; /* float_divide's guard against nested reports */
    ListBuffer list;     /* int_to_list: the room of the last list text */
} BaselineGui;

/* Each makes `gui` the GUI object of one baseline module, its dispatcher entry
 * in its record; baselineGuiFree releases what it holds. */
void baselineFloatDivideGui(BaselineGui *gui, HostCallback host, void *hostContext);
void baselineBoolToFloatGui(BaselineGui *gui, HostCallback host, void *hostContext);
void baselineIntToListGui(BaselineGui *gui, HostCallback host, void *hostContext);
void baselineGuiFree(BaselineGui *gui);

#ifdef __cplusplus
}
#endif

#endif
