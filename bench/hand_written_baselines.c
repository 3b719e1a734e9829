/*
 * Implements the C baselines. Each bare sequence reaches the host only through the HostCallback
 * and the record, reading plug words with GUI_HOST_GET_VALUE and writing results with
 * GUI_HOST_SET_VALUE. makeGui points the record's object back at its BaselineGui, so each
 * dispatcher can recover its state and the host callback from the record alone. int_to_list keeps
 * one ListBuffer across changes; it is grown with realloc and released only by listBufferFree.
 */
#include "hand_written_baselines.h"

#include <stdlib.h>
#include <string.h>

#include "dispatcher_opcodes.h"
#include "host_opcodes.h"

static uint32_t getWord(HostCallback host, GuiHostRecord *record, int32_t plug) {
    /* Starting at 0 means a host that writes nothing, such as for an unknown plug, yields 0. */
    uint32_t word = 0;
    host(record, GUI_HOST_GET_VALUE, plug, 0, &word, 0.0f);
    return word;
}

static float wordToFloat(uint32_t word) {
    float f;
    /* Copies the bit pattern rather than converting the value, since the host stores floats as raw
       words. */
    memcpy(&f, &word, sizeof f);
    return f;
}

void baselineFloatDivideChange(HostCallback host, GuiHostRecord *record) {
    const float dividend = wordToFloat(getWord(host, record, 0));
    const float divisor = wordToFloat(getWord(host, record, 1));
    /* With plug 0 at 3.0 and plug 1 at 4.0, 0.75 is written to both plugs 2 and 3. */
    const float quotient = divisor == 0.0f ? 1.0e30f : dividend / divisor;
    host(record, GUI_HOST_SET_VALUE, 2, 0, NULL, quotient);
    host(record, GUI_HOST_SET_VALUE, 3, 0, NULL, quotient);
}

void baselineBoolToFloatMessage(HostCallback host, GuiHostRecord *record) {
    /* Any non-zero word in plug 0 selects plug 2, and zero selects plug 1. */
    const int32_t selected = getWord(host, record, 0) != 0 ? 2 : 1;
    const uint32_t bits = getWord(host, record, selected);
    /* The bits travel through opt, so a host that stores float plugs by their bits keeps them
       unchanged. */
    host(record, GUI_HOST_SET_VALUE, 3, 0, NULL, wordToFloat(bits));
}

void listBufferFree(ListBuffer *buffer) {
    free(buffer->text);
    /* Clearing the pointer and capacity lets the buffer be reused, or freed again without harm. */
    buffer->text = NULL;
    buffer->capacity = 0;
}

/* Grows the buffer to hold `length` characters; 0 when there is no room. */
static int listBufferReserve(ListBuffer *buffer, size_t length) {
    /* The buffer never shrinks; length counts characters, not bytes. */
    if (length <= buffer->capacity)
        return 1;
    /* On failure the old text stays in the buffer, still owned by it. */
    uint16_t *grown = realloc(buffer->text, length * sizeof *grown);
    if (grown == NULL)
        return 0;
    buffer->text = grown;
    buffer->capacity = length;
    return 1;
}

/* Fetches the list text of `plug`; its length, null excluded, or -1. */
static intptr_t fetchList(HostCallback host, GuiHostRecord *record, int32_t plug, ListBuffer *buffer) {
    /* The first call offers no room, so the host answers the length with its null: 6 for five
       characters. */
    const intptr_t count = host(record, GUI_HOST_GET_ENUM_LIST, plug, 0, NULL, 0.0f);
    if (count < 1 || !listBufferReserve(buffer, (size_t)count))
        return -1;
    /* The last slot is zeroed beforehand, so the text ends in a null even when the host writes
       none. */
    buffer->text[count - 1] = 0;
    host(record, GUI_HOST_GET_ENUM_LIST, plug, (int32_t)count, buffer->text, 0.0f);
    return count - 1;
}

/* Where item `position` begins, or -1 when the text has fewer items. */
static intptr_t itemStart(const uint16_t *text, intptr_t length, int32_t position) {
    if (position < 0)
        return -1;
    intptr_t at = 0;
    /* For "a=1,b=2,c=3" and position 2, the loop passes the commas at 3 and 7 and returns 8.
       Position 0 returns 0 without entering the loop. */
    for (int32_t commas = 0; commas < position; ++at) {
        if (at == length || text[at] == 0)
            return -1;
        if (text[at] == ',')
            ++commas;
    }
    return at;
}

/* The decimal number after the item's "=", as the item carries one. */
static int32_t itemValue(const uint16_t *text, intptr_t length, intptr_t at) {
    /* Skips the item's name up to its "=", which the header requires every item to carry. */
    while (at < length && text[at] != '=')
        ++at;
    ++at;
    const int negative = at < length && text[at] == '-';
    if (negative)
        ++at;
    uint32_t magnitude = 0;
    for (; at < length && text[at] >= '0' && text[at] <= '9'; ++at)
        magnitude = magnitude * 10u + (uint32_t)(text[at] - '0');
    /* For "=-12" the magnitude is 12, and 0u - 12 cast back gives -12. */
    return (int32_t)(negative ? 0u - magnitude : magnitude);
}

void baselineIntToListIndexChange(HostCallback host, GuiHostRecord *record, ListBuffer *buffer) {
    /* Returning before any other call keeps a change outside Index mode to a single host call. */
    if (getWord(host, record, 2) != 0)
        return; /* Index mode only */
    const int32_t position = (int32_t)getWord(host, record, 0);
    const intptr_t length = fetchList(host, record, 1, buffer);
    if (length < 0)
        return;
    const intptr_t at = itemStart(buffer->text, length, position);
    if (at < 0)
        return;
    /* The value goes through value, not opt, the integer path of GUI_HOST_SET_VALUE. */
    host(record, GUI_HOST_SET_VALUE, 1, itemValue(buffer->text, length, at), NULL, 0.0f);
}

static void makeGui(BaselineGui *gui, GuiDispatcherEntry dispatcher, HostCallback host, void *hostContext) {
    /* Zeroing also clears updateDepth and the list buffer, so the first fetch reallocs from NULL. */
    memset(gui, 0, sizeof *gui);
    gui->record.magic = GUI_RECORD_MAGIC;
    gui->record.version = RECORD_VERSION;
    gui->record.dispatcher = dispatcher;
    gui->record.hostContext = hostContext;
    gui->record.object = gui;
    gui->host = host;
}

static intptr_t NW_CDECL floatDivideDispatcher(GuiHostRecord *record, int32_t opcode, int32_t index,
                                               int32_t value, void *ptr, float opt) {
    (void)index, (void)value, (void)ptr, (void)opt;
    BaselineGui *gui = (BaselineGui *)record->object;
    switch (opcode) {
    case GUI_OP_PLUG_CHANGED:
        /* A plug change reported back while the quotient is being written finds the depth at 1 and
           does nothing. */
        if (gui->updateDepth == 0) {
            ++gui->updateDepth;
            baselineFloatDivideChange(gui->host, record);
            --gui->updateDepth;
        }
        return 0;
    default:
        return 0;
    }
}

static intptr_t NW_CDECL boolToFloatDispatcher(GuiHostRecord *record, int32_t opcode, int32_t index,
                                               int32_t value, void *ptr, float opt) {
    (void)index, (void)value, (void)opt;
    BaselineGui *gui = (BaselineGui *)record->object;
    switch (opcode) {
    case GUI_OP_AUDIO_MESSAGE:
        /* Only a message whose first character is 'O' triggers the copy; every other message is
           ignored. */
        if (ptr != NULL && *(const char *)ptr == 'O')
            baselineBoolToFloatMessage(gui->host, record);
        return 0;
    default:
        return 0;
    }
}

static intptr_t NW_CDECL intToListDispatcher(GuiHostRecord *record, int32_t opcode, int32_t index,
                                             int32_t value, void *ptr, float opt) {
    (void)value, (void)ptr, (void)opt;
    BaselineGui *gui = (BaselineGui *)record->object;
    switch (opcode) {
    case GUI_OP_PLUG_CHANGED:
        /* Plug 1, which this change writes, is not listed, so the write does not trigger another
           change. */
        if (index == 0 || index == 2) /* "In" or "Mode" */
            baselineIntToListIndexChange(gui->host, record, &gui->list);
        return 0;
    default:
        return 0;
    }
}

void baselineFloatDivideGui(BaselineGui *gui, HostCallback host, void *hostContext) {
    makeGui(gui, floatDivideDispatcher, host, hostContext);
}

void baselineBoolToFloatGui(BaselineGui *gui, HostCallback host, void *hostContext) {
    makeGui(gui, boolToFloatDispatcher, host, hostContext);
}

void baselineIntToListGui(BaselineGui *gui, HostCallback host, void *hostContext) {
    makeGui(gui, intToListDispatcher, host, hostContext);
}

/* Only the list buffer is released; the BaselineGui itself stays with the caller. */
void baselineGuiFree(BaselineGui *gui) { listBufferFree(&gui->list); }
