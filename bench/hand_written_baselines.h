/* Hand-written baselines for the module benchmarks: plain C that does what one
 * change of each module does, through the same host callback, with nothing
 * around it. */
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

#ifdef __cplusplus
}
#endif

#endif
